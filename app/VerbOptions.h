#pragma once
// The "--name value" options of a verb, checked against the names it knows.

#include <map>
#include <optional>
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

}  // namespace molvera::app
