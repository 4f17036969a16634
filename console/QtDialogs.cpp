/*
 * Implements Dialogs with Qt message boxes and file dialogs parented to the window. Paths are
 * converted between the program's form and host paths on the way in and out, and pipe-separated
 * filters are rewritten into Qt's form. After Dismiss, each method returns its refusal value or
 * writes to standard error. SetBusy keeps a count, so it restores only the cursors it pushed.
 */
#include "console/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>
#include <iostream>

#include "platform/FileSystem.h"

namespace molvera {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

QString Title() { return QString::fromUtf8(kWindowCaption); }

QFileDialog::Options FileDialogOptions() {
#ifdef _WIN32
  // On Windows the native dialogs are used; elsewhere Qt's own, which follow the installed Qt
  // translations.
  return {};
#else
  return QFileDialog::DontUseNativeDialog;
#endif
}

// The host folder to start a dialog in; a folder that does not exist starts nowhere in particular.
QString StartFolder(const std::string& folder) {
  const auto host = fs::ToHostPath(folder);
  std::error_code ec;
  // An empty path, a path that is not a directory, or a check that fails gives an empty QString,
  // so Qt picks the start folder. The error_code keeps the check from throwing.
  if (host.empty() || !std::filesystem::is_directory(host, ec)) return {};
  return QString::fromStdU16String(host.u16string());
}

std::string FromDialog(const QString& path) {
#ifdef _WIN32
  // On Windows only the separators become backslashes; elsewhere the host path is mapped back to
  // the program's form.
  return QDir::toNativeSeparators(path).toStdString();
#else
  return fs::FromHostPath(std::filesystem::path(path.toStdU16String()));
#endif
}

}  // namespace

QString QtDialogs::QtFilter(const std::string& filter) {
  const QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList entries;
  // Walks caption/pattern pairs, dropping a trailing caption that has no pattern. For example,
  // "Archivi|*.db;*.px" becomes "Archivi (*.db *.px)", because Qt separates patterns with blanks.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    entries << (parts[i] == patterns ? patterns : QStringLiteral("%1 (%2)").arg(parts[i], patterns));
  }
  return entries.join(QStringLiteral(";;"));
}

void QtDialogs::Dismiss() {
  dismissed_ = true;
  // Each visible top-level dialog is rejected as with Esc, so any pending exec returns.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) dialog->reject();
}

bool QtDialogs::Confirm(const std::string& text, const std::string& detail) {
  if (dismissed_) return false;
  QMessageBox box(QMessageBox::Question, Title(), Q(text), QMessageBox::Ok | QMessageBox::Cancel, parent_);
  box.setDefaultButton(QMessageBox::Ok);
  if (!detail.empty()) box.setDetailedText(Q(detail));
  return box.exec() == QMessageBox::Ok;
}

Dialogs::Answer QtDialogs::Ask(const std::string& text, Answer preferred) {
  if (dismissed_) return Answer::Cancel;
  QMessageBox box(QMessageBox::Question, Title(), Q(text), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                  parent_);
  // The preferred answer becomes the default button; any value other than Yes or No defaults to
  // Cancel.
  box.setDefaultButton(preferred == Answer::Yes ? QMessageBox::Yes
                       : preferred == Answer::No ? QMessageBox::No
                                                 : QMessageBox::Cancel);
  const int chosen = box.exec();
  // Any result other than Yes or No, including a rejected box, is reported as Cancel.
  return chosen == QMessageBox::Yes ? Answer::Yes : chosen == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void QtDialogs::Message(const std::string& text, const std::string& detail) {
  if (dismissed_) {
    // A newline separates text and detail only when there is a detail.
    std::cerr << text << (detail.empty() ? "" : "\n") << detail << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Information, Title(), Q(text), QMessageBox::Ok, parent_);
  if (!detail.empty()) box.setInformativeText(Q(detail));
  box.exec();
}

void QtDialogs::Warning(const std::string& text, const std::string& detail) {
  if (dismissed_) {
    std::cerr << "Attenzione: " << text << (detail.empty() ? "" : "\n") << detail << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Warning, Title(), Q(text), QMessageBox::Ok, parent_);
  if (!detail.empty()) box.setInformativeText(Q(detail));
  box.exec();
}

void QtDialogs::Error(const std::string& text) {
  if (dismissed_) {
    std::cerr << "Errore: " << text << std::endl;
    return;
  }
  QMessageBox box(QMessageBox::Critical, Title(), Q(text), QMessageBox::Ok, parent_);
  box.exec();
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& initialFolder, const std::string& filter) {
  if (dismissed_) return std::nullopt;
  const QString file = QFileDialog::getOpenFileName(parent_, QStringLiteral("Apri"), StartFolder(initialFolder),
                                                    QtFilter(filter), nullptr, FileDialogOptions());
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return std::nullopt;
  return FromDialog(file);
}

std::optional<std::string> QtDialogs::ChooseFolder(const std::string& initial, const std::string& title) {
  if (dismissed_) return std::nullopt;
  const QString folder = QFileDialog::getExistingDirectory(parent_, Q(title), StartFolder(initial),
                                                           QFileDialog::ShowDirsOnly | FileDialogOptions());
  if (folder.isEmpty()) return std::nullopt;
  return FromDialog(folder);
}

void QtDialogs::SetBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_;
  } else if (busy_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_;
  }
}

}  // namespace molvera
