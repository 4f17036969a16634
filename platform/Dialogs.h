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
  // A confirmation with a line shown under its text (what the user must see before answering,
  // such as how many things need attention), its detail behind "Mostra dettagli...", and Cancel
  // as the default button when going on is not advisable. By default, the plain box with the
  // line before the detail.
  struct Confirmation {
    std::string text, summary, detail;
    bool cancelByDefault = false;
  };
  virtual bool Confirm(const Confirmation& c) {
    return Confirm(c.text, c.summary.empty() ? c.detail : c.summary + (c.detail.empty() ? "" : "\n\n" + c.detail));
  }
  // The closing message of a job that wrote a report for the practice: the box offers to open
  // it ("Apri il rapporto"); a warning's when the job left something to look at. By default, the
  // message with the report's path.
  virtual void MessageWithReport(const std::string& text, const std::string& detail, const std::string& report,
                                 bool warning = false) {
    const std::string shown = detail + (report.empty() ? "" : "\nRapporto per lo studio: " + report);
    warning ? Warning(text, shown) : Message(text, shown);
  }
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
