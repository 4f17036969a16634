#pragma once
// How the program speaks to the user: confirmation boxes with OK and Cancel, questions with Si,
// No and Annulla, message and error
// boxes, the open-file and folder-selection dialogs, and the hourglass while a job runs. The
// window shows real dialogs; tests answer from a script (ScriptedDialogs).

#include <optional>
#include <string>

namespace molvera {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // True for OK, false for Cancel. `detail` (possibly empty) is the box's detailed text, behind
  // its "Mostra dettagli..." button.
  virtual bool Confirm(const std::string& text, const std::string& detail) = 0;
  bool Confirm(const std::string& text) { return Confirm(text, ""); }
  // A question answered with Si, No or Annulla; `preferred` is the button Enter presses.
  enum class Answer { Yes, No, Cancel };
  virtual Answer Ask(const std::string& text, Answer preferred) = 0;
  Answer Ask(const std::string& text) { return Ask(text, Answer::Yes); }
  // An information box; `detail` (possibly empty) is shown below the text.
  virtual void Message(const std::string& text, const std::string& detail) = 0;
  // The same with a warning's icon and title: a job that finished but left something to look at.
  virtual void Warning(const std::string& text, const std::string& detail) = 0;
  // The standard error box with the error's own text.
  virtual void Error(const std::string& text) = 0;
  // The chosen file's full path, or nothing when the user cancels. `filter` is in the
  // "description|pattern" form ("*.db|*.db").
  virtual std::optional<std::string> OpenFile(const std::string& initialFolder, const std::string& filter) = 0;
  // The chosen folder, or nothing when the user cancels; `title` heads the dialog.
  virtual std::optional<std::string> ChooseFolder(const std::string& initial, const std::string& title) = 0;
  // The hourglass cursor on or off.
  virtual void SetBusy(bool busy) = 0;
};

}  // namespace molvera
