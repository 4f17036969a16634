#pragma once
// Dialogs for tests: each question (Confirm, OpenFile, ChooseFolder) takes the next answer of a
// script, and every call is recorded for assertions. A question without a scripted answer of
// its kind is a fault of the test and raises std::logic_error.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace molvera::testkit {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Confirm, Question, Message, Warning, Error, OpenFile, ChooseFolder, Busy };

  // One call as it came: `text` is the box's text, the initial folder of a file or folder
  // dialog, or "1"/"0" for the hourglass; `detail` the confirmation's or message's detail, the
  // file filter, the folder dialog's title, or for a question the preferred answer ("Si", "No").
  struct Call {
    Kind kind;
    std::string text;
    std::string detail;
  };

  // Queue the answers, in the order the questions will come.
  ScriptedDialogs& AnswerConfirm(bool ok);
  ScriptedDialogs& AnswerQuestion(Answer answer);
  ScriptedDialogs& AnswerOpenFile(std::optional<std::string> path);
  ScriptedDialogs& AnswerChooseFolder(std::optional<std::string> folder);

  using Dialogs::Confirm;
  bool Confirm(const std::string& text, const std::string& detail) override;
  using Dialogs::Ask;
  Dialogs::Answer Ask(const std::string& text, Answer preferred) override;
  void Message(const std::string& text, const std::string& detail) override;
  void Warning(const std::string& text, const std::string& detail) override;
  void Error(const std::string& text) override;
  std::optional<std::string> OpenFile(const std::string& initialFolder, const std::string& filter) override;
  std::optional<std::string> ChooseFolder(const std::string& initial, const std::string& title) override;
  void SetBusy(bool busy) override;

  const std::vector<Call>& Calls() const { return calls_; }
  // The texts of the calls of one kind, in order.
  std::vector<std::string> Texts(Kind kind) const;
  std::size_t UnusedAnswers() const { return answers_.size(); }
  bool Busy() const { return busy_; }
  void Clear();

 private:
  struct Scripted {
    Kind kind;
    bool ok = false;
    std::optional<std::string> path;
    Dialogs::Answer answer = Dialogs::Answer::Cancel;
  };
  Scripted Next(Kind kind, const std::string& text);

  std::deque<Scripted> answers_;
  std::vector<Call> calls_;
  bool busy_ = false;
};

inline const char* KindName(ScriptedDialogs::Kind kind) {
  switch (kind) {
    case ScriptedDialogs::Kind::Confirm: return "Confirm";
    case ScriptedDialogs::Kind::Question: return "Question";
    case ScriptedDialogs::Kind::Message: return "Message";
    case ScriptedDialogs::Kind::Warning: return "Warning";
    case ScriptedDialogs::Kind::Error: return "Error";
    case ScriptedDialogs::Kind::OpenFile: return "OpenFile";
    case ScriptedDialogs::Kind::ChooseFolder: return "ChooseFolder";
    case ScriptedDialogs::Kind::Busy: return "Busy";
  }
  return "?";
}

inline ScriptedDialogs& ScriptedDialogs::AnswerConfirm(bool ok) {
  answers_.push_back({Kind::Confirm, ok, std::nullopt});
  return *this;
}

inline ScriptedDialogs& ScriptedDialogs::AnswerQuestion(Answer answer) {
  answers_.push_back({Kind::Question, false, std::nullopt, answer});
  return *this;
}

inline ScriptedDialogs& ScriptedDialogs::AnswerOpenFile(std::optional<std::string> path) {
  answers_.push_back({Kind::OpenFile, false, std::move(path)});
  return *this;
}

inline ScriptedDialogs& ScriptedDialogs::AnswerChooseFolder(std::optional<std::string> folder) {
  answers_.push_back({Kind::ChooseFolder, false, std::move(folder)});
  return *this;
}

inline ScriptedDialogs::Scripted ScriptedDialogs::Next(Kind kind, const std::string& text) {
  if (answers_.empty() || answers_.front().kind != kind) {
    const std::string scripted = answers_.empty() ? "nothing" : KindName(answers_.front().kind);
    throw std::logic_error(std::string("unscripted dialog ") + KindName(kind) + " \"" + text + "\"; the script holds " +
                           scripted);
  }
  Scripted answer = answers_.front();
  answers_.pop_front();
  return answer;
}

inline bool ScriptedDialogs::Confirm(const std::string& text, const std::string& detail) {
  calls_.push_back({Kind::Confirm, text, detail});
  return Next(Kind::Confirm, text).ok;
}

inline Dialogs::Answer ScriptedDialogs::Ask(const std::string& text, Answer preferred) {
  calls_.push_back({Kind::Question, text, preferred == Answer::Yes ? "Si" : preferred == Answer::No ? "No" : "Annulla"});
  return Next(Kind::Question, text).answer;
}

inline void ScriptedDialogs::Message(const std::string& text, const std::string& detail) {
  calls_.push_back({Kind::Message, text, detail});
}

inline void ScriptedDialogs::Warning(const std::string& text, const std::string& detail) {
  calls_.push_back({Kind::Warning, text, detail});
}

inline void ScriptedDialogs::Error(const std::string& text) { calls_.push_back({Kind::Error, text, ""}); }

inline std::optional<std::string> ScriptedDialogs::OpenFile(const std::string& initialFolder, const std::string& filter) {
  calls_.push_back({Kind::OpenFile, initialFolder, filter});
  return Next(Kind::OpenFile, initialFolder).path;
}

inline std::optional<std::string> ScriptedDialogs::ChooseFolder(const std::string& initial, const std::string& title) {
  calls_.push_back({Kind::ChooseFolder, initial, title});
  return Next(Kind::ChooseFolder, initial).path;
}

inline void ScriptedDialogs::SetBusy(bool busy) {
  busy_ = busy;
  calls_.push_back({Kind::Busy, busy ? "1" : "0", ""});
}

inline std::vector<std::string> ScriptedDialogs::Texts(Kind kind) const {
  std::vector<std::string> texts;
  for (const Call& call : calls_)
    if (call.kind == kind) texts.push_back(call.text);
  return texts;
}

inline void ScriptedDialogs::Clear() {
  answers_.clear();
  calls_.clear();
  busy_ = false;
}

}  // namespace molvera::testkit
