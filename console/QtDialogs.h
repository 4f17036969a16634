#pragma once
// The real dialogs: message boxes with OK and Cancel, the open-file and folder dialogs, the
// hourglass cursor. Paths come in and go out in the program's form; the folders shown are the
// host folders the file-system layer maps them to.

#include <QPointer>
#include <QWidget>

#include "platform/Dialogs.h"

namespace molvera {

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}

  // The window the boxes belong to (and are centred on).
  void SetParent(QWidget* parent) { parent_ = parent; }

  bool Confirm(const std::string& text) override;
  void Message(const std::string& text, const std::string& detail) override;
  void Error(const std::string& text) override;
  std::optional<std::string> OpenFile(const std::string& initialFolder, const std::string& filter) override;
  std::optional<std::string> ChooseFolder(const std::string& initial, const std::string& title) override;
  void SetBusy(bool busy) override;

  // "*.db|*.db" as Qt writes a filter: "*.db (*.db)"; pairs are joined with ";;".
  static QString QtFilter(const std::string& filter);

 private:
  QPointer<QWidget> parent_;
  int busy_ = 0;
};

}  // namespace molvera
