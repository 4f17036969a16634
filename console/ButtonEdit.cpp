#include "console/ButtonEdit.h"

#include <QHBoxLayout>

namespace molvera {

ButtonEdit::ButtonEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)), button_(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(edit_);
  layout->addWidget(button_);
  setFocusProxy(edit_);
  connect(button_, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

void ButtonEdit::setText(const QString& text) {
  if (edit_->text() != text) {
    edit_->setText(text);
    edit_->setCursorPosition(0);
  }
}

}  // namespace molvera
