// The real Qt dialogs the window shows, under the offscreen platform with Qt's Italian
// translations: every text Italian, every box titled as the window, the open dialog's filter as
// the practice program shows it, and chosen paths on the Wine prefix's drives in Windows form.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QTreeView>
#include <csignal>
#include <functional>

#include "ConsoleFixture.h"
#include "console/ItalianTranslations.h"
#include "console/QtDialogs.h"
#include "console/StopSignalNotifier.h"

namespace molvera {
namespace {

using testkit::ConsoleTest;
using testkit::WriteLines;

// What a dialog shows: its title and the visible texts of its labels, buttons (with their
// hints), drop-down lists and column headers, each without its '&'.
struct Shown {
  // The dialog's window title as the user sees it.
  QString title;
  QStringList labels, buttons, hints, combos, headers;

  // Every collected text in one list, title last, for the check against English texts.
  QStringList All() const { return labels + buttons + hints + combos + headers + QStringList{title}; }
};

// Removes the '&' that marks a keyboard shortcut, so "&Apri" compares equal to "Apri".
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// findChildren walks all descendants, not just direct children. Only visible widgets count, and
// labels with empty text are skipped.
Shown Read(QWidget& dialog) {
  Shown shown;
  shown.title = dialog.windowTitle();
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->isVisible() && !label->text().isEmpty()) shown.labels << Plain(label->text());
  for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
    if (!button->isVisible()) continue;
    if (!button->text().isEmpty()) shown.buttons << Plain(button->text());
    if (!button->toolTip().isEmpty()) shown.hints << button->toolTip();
  }
  // The file dialog's lookInCombo is left out, so for an open dialog only the filter's items are
  // collected.
  for (const QComboBox* combo : dialog.findChildren<QComboBox*>())
    if (combo->isVisible() && combo->objectName() != QLatin1String("lookInCombo"))
      for (int i = 0; i < combo->count(); ++i) shown.combos << combo->itemText(i);
  // Each column header comes from the model's horizontal header data, counting the columns under
  // the view's root index.
  for (const QTreeView* view : dialog.findChildren<QTreeView*>())
    if (view->isVisible())
      for (int i = 0; i < view->model()->columnCount(view->rootIndex()); ++i)
        shown.headers << view->model()->headerData(i, Qt::Horizontal).toString();
  return shown;
}

// Qt's own English texts that a window without translations shows.
const QStringList kEnglish = {"Cancel", "Look in:", "File name:", "Files of type:", "Open", "Directory:",
                              "Choose", "Back", "Forward", "Parent Directory", "Create New Folder", "List View",
                              "Detail View", "Name", "Size", "Type", "Date Modified", "Yes", "No", "Close"};

// Each test installs Qt's Italian translations on the shared application and takes them off again
// in TearDown.
class QtDialogsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Kept so TearDown can restore the default locale, and no test's locale carries into the next.
    previousLocale_ = QLocale();
    translator_ = InstallItalianTranslations(testkit::TestApplication());
    ASSERT_NE(translator_, nullptr) << "Qt's Italian translations are missing (qt6-translations-l10n)";
  }
  void TearDown() override {
    // The translator is removed from the application before it is deleted, so the application
    // never holds a deleted translator.
    if (translator_) QCoreApplication::removeTranslator(translator_);
    delete translator_;
    QLocale::setDefault(previousLocale_);
    ConsoleTest::TearDown();
  }

  // Runs `answer` on the next modal dialog once it shows; the dialog's own call then returns
  // (closed as with Esc unless `leaveOpen`). Delete the returned timer to stop waiting.
  static QPointer<QTimer> WhenShown(std::function<void(QDialog&)> answer, bool leaveOpen = false) {
    // The dialog's call blocks in its own event loop, so a 10 ms timer polls for the active modal
    // dialog from inside that loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer, leaveOpen] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      // Nothing modal is showing yet, so the timer keeps polling.
      if (!dialog || !dialog->isVisible()) return;
      poll->stop();
      // deleteLater and not delete, because this code runs inside the timer's own timeout handler.
      poll->deleteLater();
      answer(*dialog);
      // Rejected only if `answer` left it open, so a dialog that `answer` already accepted is not
      // closed a second time.
      if (!leaveOpen && dialog->isVisible()) dialog->reject();
    });
    poll->start(10);
    return poll;
  }

  static void ExpectNoEnglish(const Shown& shown) {
    for (const QString& text : shown.All()) EXPECT_FALSE(kEnglish.contains(text)) << text.toStdString();
  }

  // Hides the base fixture's scripted dialogs_, so the tests here drive the real Qt dialogs.
  QtDialogs dialogs_{};
  QTranslator* translator_ = nullptr;
  QLocale previousLocale_;
};

// WhenShown is set up before each box is shown, because the show call only returns after the box
// closes.
TEST_F(QtDialogsTest, BoxesAreTitledAsTheWindowWithItalianButtons) {
  const struct {
    const char* kind;
    std::function<void()> show;
    QString text;
    QStringList buttons;
  } cases[] = {
      {"Confirm", [this] { dialogs_.Confirm("Desideri avviare la conversione"); }, "Desideri avviare la conversione",
       {"OK", "Annulla"}},
      {"Message", [this] { dialogs_.Message("Conversione terminata", "Pazienti importati: 3"); },
       "Conversione terminata", {"OK"}},
      {"Error", [this] { dialogs_.Error("Tabella non trovata"); }, "Tabella non trovata", {"OK"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Shown shown;
    WhenShown([&](QDialog& box) { shown = Read(box); });
    c.show();
    EXPECT_EQ(shown.title, "Molvera - Importazione dati");
    EXPECT_TRUE(shown.labels.contains(c.text)) << shown.labels.join('|').toStdString();
    // Both lists are sorted, so the order in which the box lays out its buttons does not matter.
    QStringList buttons = shown.buttons;
    buttons.sort();
    QStringList expected = c.buttons;
    expected.sort();
    EXPECT_EQ(buttons, expected);
    ExpectNoEnglish(shown);
  }
}

// What the user must see before answering is in sight, not behind "Mostra dettagli...", and a
// start that is not advisable has Cancel as its default button.
TEST_F(QtDialogsTest, AConfirmationShowsItsSummaryAndMayDefaultToCancel) {
  // Both defaults are tried. The box is closed as with Esc after reading it, so Confirm answers
  // false either way.
  for (const bool cancelByDefault : {false, true}) {
    SCOPED_TRACE(cancelByDefault);
    QString informative, detailed;
    QAbstractButton* byDefault = nullptr;
    QAbstractButton* cancel = nullptr;
    WhenShown([&](QDialog& dialog) {
      auto& box = static_cast<QMessageBox&>(dialog);
      informative = box.informativeText();
      detailed = box.detailedText();
      byDefault = box.defaultButton();
      cancel = box.button(QMessageBox::Cancel);
    });
    // The Confirmation fields are, in order: the question, the informative text, the detailed text
    // and whether Cancel is the default.
    EXPECT_FALSE(dialogs_.Confirm(Dialogs::Confirmation{"Desideri avviare la conversione",
                                                        "Verifica: 3 cose che non verranno importate",
                                                        "tutto il riepilogo", cancelByDefault}));
    EXPECT_EQ(informative, "Verifica: 3 cose che non verranno importate");
    EXPECT_EQ(detailed, "tutto il riepilogo");
    // Without cancelByDefault the default button is another one, so the two pointers differ.
    EXPECT_EQ(byDefault == cancel, cancelByDefault);
  }
}

// The closing box of an import offers to open the report for the practice.
TEST_F(QtDialogsTest, TheClosingBoxOffersToOpenTheReport) {
  QStringList buttons;
  WhenShown([&](QDialog& dialog) { buttons = Read(dialog).buttons; });
  dialogs_.MessageWithReport("Conversione terminata", "Pazienti importati: 3", "/tmp/rapporto.html", false);
  buttons.sort();
  EXPECT_EQ(buttons, (QStringList{"Apri il rapporto", "OK"}));
}

TEST_F(QtDialogsTest, ConfirmAnswersWithTheButtonPressed) {
  // Ok must give true and Cancel false. The button is copied into `b` because the lambda cannot
  // capture a structured binding.
  for (const auto& [button, answer] : {std::pair{QMessageBox::Ok, true}, std::pair{QMessageBox::Cancel, false}}) {
    WhenShown([b = button](QDialog& box) { static_cast<QMessageBox&>(box).button(b)->click(); });
    EXPECT_EQ(dialogs_.Confirm("Desideri avviare la conversione"), answer);
  }
}

TEST_F(QtDialogsTest, OpenDialogSpeaksItalianShowsItsFilterAndGivesTheWindowsPath) {
  WriteLines(C("pravel/dati/pazienti.db"), {"x"});
  WriteLines(C("pravel/dati/leggimi.txt"), {"x"});
  Shown shown;
  QString folderShown;
  WhenShown([&](QDialog& dialog) {
    shown = Read(dialog);
    auto& files = static_cast<QFileDialog&>(dialog);
    folderShown = files.directory().absolutePath();
    // Picks the file and calls the dialog's accept slot through Qt's meta-object system, as
    // pressing the open button would.
    files.selectFile(QStringLiteral("pazienti.db"));
    QMetaObject::invokeMethod(&files, "accept");
  });
  // The start folder is in Windows form on the prefix's C: drive, and the filter is a description
  // and a pattern joined by '|'.
  const auto file = dialogs_.OpenFile("c:\\pravel\\dati", "*.db|*.db");

  EXPECT_EQ(file, std::optional<std::string>("c:\\pravel\\dati\\pazienti.db"));
  // equivalent compares the files themselves, so the folder the dialog opened on may be spelled
  // differently from C()'s host path.
  EXPECT_TRUE(std::filesystem::equivalent(folderShown.toStdString(), C("pravel/dati")));
  EXPECT_EQ(shown.title, "Apri");
  for (const char* label : {"Cerca in:", "Nome del file:", "File di tipo:"})
    EXPECT_TRUE(shown.labels.contains(label)) << label << " in " << shown.labels.join('|').toStdString();
  for (const char* button : {"Apri", "Annulla"}) EXPECT_TRUE(shown.buttons.contains(button)) << button;
  // The description equals the pattern, so the filter is shown as the pattern alone.
  EXPECT_EQ(shown.combos, QStringList{"*.db"});
  EXPECT_TRUE(shown.headers.contains("Nome")) << shown.headers.join('|').toStdString();
  ExpectNoEnglish(shown);

  // A rejected open dialog gives no path.
  WhenShown([](QDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(dialogs_.OpenFile("c:\\pravel\\dati", "*.db|*.db"), std::nullopt);
}

// A folder on a drive of the prefix comes back in Windows form; one outside any drive comes back
// as the host path.
TEST_F(QtDialogsTest, FolderDialogSpeaksItalianAndGivesWindowsOrHostPaths) {
  std::filesystem::create_directories(C("pravel/dati"));
  const std::filesystem::path elsewhere = wine_.Root() / "altrove" / "studio";
  std::filesystem::create_directories(elsewhere);
  const struct {
    std::filesystem::path chosen;
    std::string expected;
  } cases[] = {
      {C("pravel/dati"), "c:\\pravel\\dati"},
      {elsewhere, elsewhere.string()},  // not on a drive of the prefix: as the host names it
  };
  for (const auto& c : cases) {
    Shown shown;
    WhenShown([&](QDialog& dialog) {
      shown = Read(dialog);
      auto& files = static_cast<QFileDialog&>(dialog);
      files.setDirectory(QString::fromStdString(c.chosen.string()));
      QMetaObject::invokeMethod(&files, "accept");
    });
    // The second argument becomes the dialog's title, checked just below.
    EXPECT_EQ(dialogs_.ChooseFolder("c:\\pravel", "Cartella Gestionale"), std::optional<std::string>(c.expected));
    EXPECT_EQ(shown.title, "Cartella Gestionale");
    for (const char* label : {"Cerca in:", "Cartella:"}) EXPECT_TRUE(shown.labels.contains(label)) << label;
    for (const char* button : {"Scegli", "Annulla"}) EXPECT_TRUE(shown.buttons.contains(button)) << button;
    ExpectNoEnglish(shown);
  }
}

// A signal while a box waits for its answer: the box closes as with Esc, and from then on no box
// waits for anyone.
TEST_F(QtDialogsTest, ASignalClosesTheOpenBoxAndNoneShowsAfterIt) {
  // A received stop signal calls Dismiss on the real dialogs.
  StopSignalNotifier stop;
  QObject::connect(&stop, &StopSignalNotifier::received, [this] { dialogs_.Dismiss(); });
  bool asked = false;
  // leaveOpen keeps the box up, so only the signal raised from inside its event loop can close it.
  WhenShown(
      [&](QDialog&) {
        asked = true;
        ::raise(SIGTERM);
      },
      true);
  EXPECT_FALSE(dialogs_.Confirm("Desideri avviare la conversione"));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(stop.Received());

  bool shown = false;
  // A second watcher for any dialog shown after Dismiss. Message and Error must return without
  // waiting, and the others must answer no or nullopt.
  QPointer<QTimer> watch = WhenShown([&](QDialog&) { shown = true; });
  dialogs_.Message("Conversione terminata", "Pazienti importati: 3");
  dialogs_.Error("Tabella non trovata");
  EXPECT_FALSE(dialogs_.Confirm("Desideri avviare la conversione"));
  EXPECT_EQ(dialogs_.OpenFile("c:\\pravel\\dati", "*.db|*.db"), std::nullopt);
  EXPECT_EQ(dialogs_.ChooseFolder("c:\\pravel", "Cartella Gestionale"), std::nullopt);
  // Gives the still-polling timer a chance to fire before checking that nothing was shown.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  // Stops the poll that never found a dialog. If the timer is already gone, the QPointer is null
  // and the delete does nothing.
  delete watch.data();
}

// Description and pattern pairs become "description (patterns)", with ';' turned into spaces and
// pairs joined by ";;". A pair whose description equals its pattern shows only the pattern:
// "Tabelle|*.db;*.mb|*.*|*.*" becomes "Tabelle (*.db *.mb);;*.*".
TEST(QtFilter, APatternAloneIsShownAlone) {
  const struct {
    const char* filter;
    const char* qt;
  } cases[] = {
      {"*.db|*.db", "*.db"},
      {"Archivi Paradox|*.db", "Archivi Paradox (*.db)"},
      {"Tabelle|*.db;*.mb|*.*|*.*", "Tabelle (*.db *.mb);;*.*"},
  };
  for (const auto& c : cases) EXPECT_EQ(QtDialogs::QtFilter(c.filter), c.qt) << c.filter;
}

}  // namespace
}  // namespace molvera
