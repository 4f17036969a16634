#include "app/VerbOptions.h"

#include <exception>

namespace molvera::app {

bool VerbOptions::Parse(const VerbArguments& arguments, const VerbSyntax& syntax) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.rfind("--", 0) != 0) {
      if (words_.size() >= syntax.words) {
        problem = syntax.words == 0 ? "Argomento inatteso: " + word : "Troppi argomenti: " + word;
        return false;
      }
      words_.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    if (syntax.flags.count(name) && equals == std::string::npos) {
      flags_.insert(name);
      continue;
    }
    if (!syntax.valued.count(name)) {
      problem = "Opzione sconosciuta: " + word;
      return false;
    }
    if (equals != std::string::npos) {
      values_[name] = word.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      values_[name] = arguments[++i];
    } else {
      const auto said = syntax.missingValue.find(name);
      problem = said != syntax.missingValue.end() ? said->second : "Manca il valore dopo " + word;
      return false;
    }
  }
  return true;
}

std::optional<std::string> VerbOptions::Get(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string VerbOptions::Get(const std::string& name, const std::string& otherwise) const {
  return Get(name).value_or(otherwise);
}

int UsageError(std::ostream& err, const std::string& message, std::string_view verb) {
  err << message << '\n';
  if (const Verb* v = FindVerb(verb)) err << "Uso: molvera-import " << v->name << ' ' << v->arguments << '\n';
  return kExitUsage;
}

bool ParseNumber(const std::string& text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace molvera::app
