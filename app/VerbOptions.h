#pragma once
// The one reader of a verb's words: "--name value" or "--name=value" for the options it takes,
// bare "--flag"s, and up to `words` plain words (a file name), each checked against what the verb
// declares. A problem is said with the verb's usage line, taken from the verb table.

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/Verbs.h"

namespace molvera::app {

struct VerbSyntax {
  std::set<std::string> valued;  // options that take a value
  std::set<std::string> flags;   // options that stand alone
  std::size_t words = 0;         // plain words allowed
  // What to say when a valued option comes without its value ("Manca il valore dopo --x" else).
  std::map<std::string, std::string> missingValue = {};
};

class VerbOptions {
 public:
  // False, with `problem` set, for an unknown option, a missing value or a stray word.
  bool Parse(const VerbArguments& arguments, const VerbSyntax& syntax);

  std::optional<std::string> Get(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& otherwise) const;
  bool Has(const std::string& flag) const { return flags_.count(flag) > 0; }
  const std::vector<std::string>& Words() const { return words_; }

  std::string problem;

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::vector<std::string> words_;
};

// Every error of the command in one style: "molvera-import VERB: message" (its first letter in
// lower case when it begins a plain word; further lines of the message follow as they are).

// A wrong command line: the error, then where the options are told; returns kExitUsage.
int UsageError(std::ostream& err, const std::string& message, std::string_view verb);
// A job that could not be done: the error, whose text says what to do; returns `code`.
int JobError(std::ostream& err, std::string_view verb, const std::string& message, int code = kExitFailed);

// A whole decimal number, nothing after it.
bool ParseNumber(const std::string& text, int& value);

}  // namespace molvera::app
