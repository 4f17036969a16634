/*
 * Parses a verb's words in one pass against its VerbSyntax, stopping at the first problem with an
 * Italian message in `problem`; the getters then read the kept values, flags and plain words.
 * UsageError and JobError give every error the same "molvera-import VERB:" prefix, lowering the
 * first letter through AfterColon.
 */
#include "app/VerbOptions.h"

#include <exception>

namespace molvera::app {

bool VerbOptions::Parse(const VerbArguments& arguments, const VerbSyntax& syntax) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // A word shorter than two characters or not starting with '-' is plain, so "-" alone counts as
    // a plain word.
    if (word.size() < 2 || word[0] != '-') {
      if (words_.size() >= syntax.words) {
        problem = syntax.words == 0 ? "Argomento inatteso: " + word : "Troppi argomenti: " + word;
        return false;
      }
      words_.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    // A flag written with '=', such as "--euro=1", falls through to the valued check and is
    // unknown unless it is also valued.
    if (syntax.flags.count(name) && equals == std::string::npos) {
      flags_.insert(name);
      continue;
    }
    if (!syntax.valued.count(name)) {
      problem = "Opzione sconosciuta: " + word;
      return false;
    }
    if (equals != std::string::npos) {
      // A repeated option keeps its last value.
      values_[name] = word.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next word is taken as the value even when it starts with '-'.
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

namespace {

// "Manca --x" reads "manca --x" after the colon; "CODICI" and "--x" stay as they are.
std::string AfterColon(std::string message) {
  if (message.size() > 1 && message[0] >= 'A' && message[0] <= 'Z' &&
      ((message[1] >= 'a' && message[1] <= 'z') || message[1] == '\'' || message[1] == ' '))
    message[0] = static_cast<char>(message[0] - 'A' + 'a');
  return message;
}

}  // namespace

int UsageError(std::ostream& err, const std::string& message, std::string_view verb) {
  err << "molvera-import " << verb << ": " << AfterColon(message) << '\n'
      << "Per le opzioni: molvera-import " << verb << " --help\n";
  return kExitUsage;
}

int JobError(std::ostream& err, std::string_view verb, const std::string& message, int code) {
  err << "molvera-import " << verb << ": " << AfterColon(message) << '\n';
  return code;
}

bool ParseNumber(const std::string& text, int& value) {
  try {
    std::size_t used = 0;
    value = std::stoi(text, &used);
    // "12abc" fails because not all of it was used; a value out of int range makes stoi throw,
    // which also gives false.
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace molvera::app
