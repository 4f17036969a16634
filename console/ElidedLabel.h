#pragma once
// A one-line label that shortens a text too long for it with "..." in the middle, so a long
// path keeps its drive and its file name in sight; the whole text is its tooltip.

#include <QLabel>

namespace molvera {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace molvera
