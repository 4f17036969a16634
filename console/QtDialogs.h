#pragma once
// The real dialogs: message boxes with OK and Cancel, the open-file and folder dialogs, the
// hourglass cursor, every one titled as the window. Paths come in and go out in the program's
// form: the folders shown are the host folders the file-system layer maps them to, and a chosen
// path on a drive of the Wine prefix comes back in its Windows form ("c:\pravel\dati"). Away
// from Windows the file dialogs are Qt's own, so they speak the language of Qt's translations.

#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

namespace molvera {

// The caption of the window and of every box it shows.
inline constexpr const char* kWindowCaption = "Molvera - Importazione dati";

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  // The window the boxes belong to (and are centred on).
  void SetParent(QWidget* parent) { parent_ = parent; }

  // The window is closing without its user (a signal): the open dialogs close as with Esc, and
  // from now on none is shown: a confirmation is refused, a file or folder not chosen, and a
  // message or an error goes to standard error instead.
  void Dismiss();

  using Dialogs::Confirm;
  bool Confirm(const std::string& text, const std::string& detail) override;
  using Dialogs::Ask;
  Answer Ask(const std::string& text, Answer preferred) override;
  void Message(const std::string& text, const std::string& detail) override;
  void Warning(const std::string& text, const std::string& detail) override;
  void Error(const std::string& text) override;
  std::optional<std::string> OpenFile(const std::string& initialFolder, const std::string& filter) override;
  std::optional<std::string> ChooseFolder(const std::string& initial, const std::string& title) override;
  void SetBusy(bool busy) override;

  // "Archivi|*.db" as Qt writes a filter, "Archivi (*.db)", pairs joined with ";;"; an entry
  // whose caption is its pattern, as "*.db|*.db", shows the pattern alone.
  static QString QtFilter(const std::string& filter);

 private:
  QPointer<QWidget> parent_;
  int busy_ = 0;
  bool dismissed_ = false;
};

}  // namespace molvera
