#pragma once
// The geometry of a tab as the user sees it, measured on the laid-out widgets: every visible
// control inside the window's client area and clear of every other, none squeezed below what its
// text needs, readable type, and a list of controls that reads in order, row by row.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <vector>

#include "console/ButtonEdit.h"
#include "console/ElidedLabel.h"
#include "console/Unit1.h"

namespace molvera::testkit {

inline std::string NameOf(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().toStdString();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text().left(30).toStdString();
  if (const auto* g = qobject_cast<const QGroupBox*>(w)) return g->title().toStdString();
  return w->metaObject()->className();
}

// The widget's rectangle in the window's coordinates.
inline QRect InWindow(const QWidget* w, const QWidget& window) { return {w->mapTo(&window, QPoint(0, 0)), w->size()}; }

// The visible controls of a page: labels, buttons, lists, edits, progress bars and groups, each
// whole (the parts of a drop-down list or of an edit with a button are not counted apart).
inline std::vector<QWidget*> VisibleControls(QWidget* page) {
  std::vector<QWidget*> controls;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    bool part = false;
    for (QWidget* up = w->parentWidget(); up && up != page; up = up->parentWidget())
      if (!qobject_cast<QGroupBox*>(up)) part = true;
    if (part) continue;
    if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
        qobject_cast<QLineEdit*>(w) || qobject_cast<ButtonEdit*>(w) || qobject_cast<QProgressBar*>(w) ||
        qobject_cast<QListWidget*>(w) || qobject_cast<QGroupBox*>(w))
      controls.push_back(w);
  }
  return controls;
}

inline void ExpectTidy(const QWidget& window, QWidget* page) {
  const QRect client(QPoint(0, 0), window.size());
  const QRect pageArea = InWindow(page, window);
  const std::vector<QWidget*> controls = VisibleControls(page);
  ASSERT_FALSE(controls.empty());
  for (QWidget* w : controls) {
    SCOPED_TRACE(NameOf(w));
    const QRect r = InWindow(w, window);
    EXPECT_TRUE(client.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_TRUE(pageArea.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    EXPECT_GE(QFontInfo(w->font()).pointSizeF(), 9.0);
    const auto* label = qobject_cast<QLabel*>(w);
    if (label && label->wordWrap()) {
      EXPECT_GE(w->height(), label->heightForWidth(w->width()));
    } else if (label && !qobject_cast<ElidedLabel*>(w)) {
      EXPECT_GE(w->width(), w->sizeHint().width());
    } else if (!label && !qobject_cast<QGroupBox*>(w) && !qobject_cast<QListWidget*>(w)) {
      EXPECT_GE(w->height(), w->sizeHint().height());
      EXPECT_GE(w->width(), w->minimumSizeHint().width());
    }
    // A caption keeps a character's width of room on either side.
    if (const auto* button = qobject_cast<QPushButton*>(w)) {
      EXPECT_GE(w->width() - button->fontMetrics().horizontalAdvance(button->text()),
                2 * button->fontMetrics().averageCharWidth());
    }
    if (const auto* group = qobject_cast<QGroupBox*>(w)) {
      for (QWidget* inside : controls) {
        if (inside->parentWidget() == group) {
          EXPECT_TRUE(r.contains(InWindow(inside, window))) << NameOf(inside) << " leaves its group";
        }
      }
    }
  }
  for (std::size_t i = 0; i < controls.size(); ++i)
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      EXPECT_FALSE(InWindow(a, window).intersects(InWindow(b, window)))
          << NameOf(a) << " overlaps " << NameOf(b);
    }
}

// Each control begins after the one before it: on a lower line, or on the same line further right.
inline void ExpectReadingOrder(const QWidget& window, const std::vector<QWidget*>& controls) {
  constexpr int kSameLine = 6;  // tops closer than this are one line
  std::vector<QWidget*> shown;
  for (QWidget* w : controls)
    if (w->isVisible()) shown.push_back(w);
  for (std::size_t i = 1; i < shown.size(); ++i) {
    const QRect a = InWindow(shown[i - 1], window), b = InWindow(shown[i], window);
    const bool lower = b.top() > a.top() + kSameLine;
    const bool sameLineRight = std::abs(b.top() - a.top()) <= kSameLine && b.left() >= a.right();
    EXPECT_TRUE(lower || sameLineRight) << NameOf(shown[i - 1]) << " (" << a.x() << "," << a.y() << ") then "
                                        << NameOf(shown[i]) << " (" << b.x() << "," << b.y() << ")";
  }
}

// The controls of "Importazione pazienti" in the order a reader meets them.
inline std::vector<QWidget*> PatientTabReadingOrder(const TForm1& f) {
  return {f.ComboBoxGest,    f.cxButtonEdit2, f.ButtonChooseFilePdx, f.LabelFile,        f.CBEuro,
          f.CBImg,           f.ComboBoxFile,  f.LabelAttenzione,     f.ButtonAvvia,      f.LabelStato,
          f.ProgressPazienti, f.ButtonInterrompi, f.LabelNB,         f.GroupBoxImg,      f.LabelImpostazioni,
          f.cxButtonEdit1,   f.cxTextPathImg, f.CBImgOpz1,           f.CBImgOpz2};
}

}  // namespace molvera::testkit
