#include "platform/ScriptedDialogs.h"

#include <stdexcept>

namespace molvera {

const char* KindName(ScriptedDialogs::Kind kind) {
  switch (kind) {
    case ScriptedDialogs::Kind::Confirm: return "Confirm";
    case ScriptedDialogs::Kind::Question: return "Question";
    case ScriptedDialogs::Kind::Message: return "Message";
    case ScriptedDialogs::Kind::Error: return "Error";
    case ScriptedDialogs::Kind::OpenFile: return "OpenFile";
    case ScriptedDialogs::Kind::ChooseFolder: return "ChooseFolder";
    case ScriptedDialogs::Kind::Busy: return "Busy";
  }
  return "?";
}

ScriptedDialogs& ScriptedDialogs::AnswerConfirm(bool ok) {
  answers_.push_back({Kind::Confirm, ok, std::nullopt});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerQuestion(Answer answer) {
  answers_.push_back({Kind::Question, false, std::nullopt, answer});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerOpenFile(std::optional<std::string> path) {
  answers_.push_back({Kind::OpenFile, false, std::move(path)});
  return *this;
}

ScriptedDialogs& ScriptedDialogs::AnswerChooseFolder(std::optional<std::string> folder) {
  answers_.push_back({Kind::ChooseFolder, false, std::move(folder)});
  return *this;
}

ScriptedDialogs::Scripted ScriptedDialogs::Next(Kind kind, const std::string& text) {
  if (answers_.empty() || answers_.front().kind != kind) {
    const std::string scripted = answers_.empty() ? "nothing" : KindName(answers_.front().kind);
    throw std::logic_error(std::string("unscripted dialog ") + KindName(kind) + " \"" + text + "\"; the script holds " +
                           scripted);
  }
  Scripted answer = answers_.front();
  answers_.pop_front();
  return answer;
}

bool ScriptedDialogs::Confirm(const std::string& text, const std::string& detail) {
  calls_.push_back({Kind::Confirm, text, detail});
  return Next(Kind::Confirm, text).ok;
}

Dialogs::Answer ScriptedDialogs::Ask(const std::string& text) {
  calls_.push_back({Kind::Question, text, ""});
  return Next(Kind::Question, text).answer;
}

void ScriptedDialogs::Message(const std::string& text, const std::string& detail) {
  calls_.push_back({Kind::Message, text, detail});
}

void ScriptedDialogs::Error(const std::string& text) { calls_.push_back({Kind::Error, text, ""}); }

std::optional<std::string> ScriptedDialogs::OpenFile(const std::string& initialFolder, const std::string& filter) {
  calls_.push_back({Kind::OpenFile, initialFolder, filter});
  return Next(Kind::OpenFile, initialFolder).path;
}

std::optional<std::string> ScriptedDialogs::ChooseFolder(const std::string& initial, const std::string& title) {
  calls_.push_back({Kind::ChooseFolder, initial, title});
  return Next(Kind::ChooseFolder, initial).path;
}

void ScriptedDialogs::SetBusy(bool busy) {
  busy_ = busy;
  calls_.push_back({Kind::Busy, busy ? "1" : "0", ""});
}

std::vector<std::string> ScriptedDialogs::Texts(Kind kind) const {
  std::vector<std::string> texts;
  for (const Call& call : calls_)
    if (call.kind == kind) texts.push_back(call.text);
  return texts;
}

void ScriptedDialogs::Clear() {
  answers_.clear();
  calls_.clear();
  busy_ = false;
}

}  // namespace molvera
