#pragma once
// A one-line label that shortens a text too long for it with "...": in the middle by default, so
// a long path keeps its drive and its file name in sight, or at its end for a name.

#include <QLabel>

namespace molvera {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);

  QSize minimumSizeHint() const override;
  // The text as it is drawn at the label's present width.
  QString ShownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode mode_;
};

}  // namespace molvera
