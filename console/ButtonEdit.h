#pragma once
// A text edit with an ellipsis button at its right, as the folder fields of the window have.

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace molvera {

class ButtonEdit : public QWidget {
  Q_OBJECT

 public:
  explicit ButtonEdit(QWidget* parent = nullptr);

  QLineEdit* edit() const { return edit_; }
  QToolButton* button() const { return button_; }
  QString text() const { return edit_->text(); }
  void setText(const QString& text);

 signals:
  void buttonClicked();

 private:
  QLineEdit* edit_;
  QToolButton* button_;
};

}  // namespace molvera
