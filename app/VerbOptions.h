#pragma once
// The "--name value" options of a verb, checked against the names it knows; and the pieces of
// a hand-written option loop for verbs that also take flags ("--euro").

#include <exception>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "app/Verbs.h"

namespace molvera::app {

class VerbOptions {
 public:
  // False, with `problem` set, for an unknown option, a missing value or a stray word.
  bool Parse(const VerbArguments& arguments, const std::set<std::string>& known) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string& word = arguments[i];
      if (!known.count(word)) {
        problem = word.rfind("--", 0) == 0 ? "Opzione sconosciuta: " + word : "Argomento inatteso: " + word;
        return false;
      }
      if (i + 1 >= arguments.size()) {
        problem = "Manca il valore di " + word;
        return false;
      }
      values_[word] = arguments[++i];
    }
    return true;
  }

  std::optional<std::string> Get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  std::string problem;

 private:
  std::map<std::string, std::string> values_;
};

// The problem and the verb's usage line on the error stream; returns kExitUsage.
inline int UsageError(std::ostream& err, const std::string& message, const std::string& usage) {
  err << message << "\nUso: molvera-import " << usage << '\n';
  return kExitUsage;
}

// A whole decimal number, nothing after it.
inline bool ParseNumber(const std::string& text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// Takes "--name value" or "--name=value" at args[i] (moving i past the value); false when
// args[i] is not that option, `missing` set when the value is.
inline bool OptionValue(const VerbArguments& args, std::size_t& i, const std::string& name, std::string& value,
                        bool& missing) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      return true;
    }
    value = args[++i];
    return true;
  }
  if (a.rfind(name + "=", 0) == 0) {
    value = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace molvera::app
