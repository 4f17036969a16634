#pragma once
// Dialogs for tests: each question (Confirm, OpenFile, ChooseFolder) takes the next answer of a
// script, and every call is recorded for assertions. A question without a scripted answer of
// its kind is a fault of the test and raises std::logic_error.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dialogs.h"

namespace molvera {

class ScriptedDialogs : public Dialogs {
 public:
  enum class Kind { Confirm, Question, Message, Error, OpenFile, ChooseFolder, Busy };

  // One call as it came: `text` is the box's text, the initial folder of a file or folder
  // dialog, or "1"/"0" for the hourglass; `detail` the confirmation's or message's detail, the
  // file filter or the folder dialog's title.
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
  Dialogs::Answer Ask(const std::string& text) override;
  void Message(const std::string& text, const std::string& detail) override;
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

const char* KindName(ScriptedDialogs::Kind kind);

}  // namespace molvera
