// Pictures of the window for a person to look at: console-screenshots FOLDER writes one PNG per
// tab into FOLDER, with a sample source installation (price lists, agendas, imaging settings and
// a patient archive with images) under a temporary Wine prefix and a fresh target installation.
// The patient tab is also taken while an import of a generated practice runs, and after it.
// Then the same window with its real boxes: the conversion tabs with nothing and two checked, an
// error, an import from its confirmation to its closing box with "Apri il rapporto".
// Run it on a display (xvfb-run -a) to see what a user sees. With --grab-screen FILE it saves
// the whole display instead, to look at the real program started beside it.

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>

#include "tests/support/Installation.h"
#include "console/ItalianTranslations.h"
#include "console/QtDialogs.h"
#include "console/Unit1.h"
#include "platform/ProgramFolder.h"
#include "tests/support/Files.h"
#include "tests/support/ParadoxTables.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/WinePrefix.h"
#include "schema/TargetSchema.h"
#include "tools/SamplePractice.h"

namespace {

namespace stdfs = std::filesystem;
using molvera::paradox::FieldType;
using molvera::testkit::WriteLines;
using molvera::testkit::WriteTable;

void Grab(QWidget& window, const stdfs::path& file) {
  QApplication::processEvents();
  if (!window.grab().save(QString::fromStdString(file.string()))) std::cerr << "cannot write " << file << "\n";
  else std::cout << file.string() << "\n";
}

// Once the next real box shows, saves a picture of it into `file` together with the window
// behind it, then presses `button` (or closes it as with Esc) and runs `after` (the next box's
// watch, say).
void GrabNextBox(QWidget& window, const stdfs::path& file, QMessageBox::StandardButton button = QMessageBox::NoButton,
                 std::function<void()> after = {}) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, &window, file, button, after] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    QApplication::processEvents();
    // The box drawn over the window, centred, as the user sees them together.
    QPixmap picture = window.grab();
    const QPixmap shown = box->grab();
    QPainter painter(&picture);
    painter.drawPixmap((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2, shown);
    painter.end();
    if (!picture.save(QString::fromStdString(file.string()))) std::cerr << "cannot write " << file << "\n";
    else std::cout << file.string() << "\n";
    if (after) after();
    if (button != QMessageBox::NoButton && box->button(button)) box->button(button)->click();
    else box->reject();
  });
  poll->start(20);
}

void CheckOnly(QListWidget* list, std::initializer_list<int> rows) {
  for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
  for (int row : rows)
    if (row < list->count()) list->item(row)->setCheckState(Qt::Checked);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--grab-screen") {
    // The whole display, to see the real program running beside this one.
    QApplication application(argc, argv);
    const bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(argv[2]);
    return saved ? 0 : 1;
  }
  if (argc != 2) {
    std::cerr << "usage: console-screenshots FOLDER | --grab-screen FILE\n";
    return 2;
  }
  const stdfs::path out = argv[1];
  stdfs::create_directories(out);
  const molvera::testkit::WinePrefix wine;
  const stdfs::path c = wine.DriveC();

  WriteLines(wine.Prefix() / "user.reg", {"WINE REGISTRY Version 2", "", "[Software\\\\Ortens Software\\\\Pixora 32 ++] 1",
                                    "\"install\"=\"c:\\\\programmi\\\\pixora\""});
  WriteLines(c / "programmi" / "pixora" / "foto.ini", {"[Auto Save]", "path=c:\\immagini\\pazienti"});
  for (const char* list : {"listino.db", "ortodonzia.db", "igiene.db"}) WriteLines(c / "pravel" / "codici" / list, {"x"});
  WriteLines(c / "pravel" / "agenda.ini",
       {"[Agenda]", "1=agrossi.db", "2=agbianchi.db", "3=c:\\studio\\agende\\igienista.db"});
  const stdfs::path dati = c / "pravel" / "dati";
  WriteTable(dati / "pazienti.db", {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}},
        {{1, "Rossi"}});
  WriteTable(dati / "immagini" / "pazienti.db", {{"Codice", FieldType::Long, 4}, {"Path", FieldType::Alpha, 60}},
        {{1, "c:\\immagini\\rossi.jpg"}});

  molvera::SetProgramFolder(wine.Root() / "program");
  molvera::testkit::MakeInstallation(wine.Root() / "program");

  QApplication application(argc, argv);
  molvera::InstallItalianTranslations(application);
  molvera::testkit::ScriptedDialogs dialogs;
  molvera::TForm1 form(dialogs);
  form.show();
  for (const auto& call : dialogs.Calls()) std::cerr << molvera::testkit::KindName(call.kind) << ": " << call.text << "\n";

  Grab(form, out / "tab1-start.png");
  dialogs.AnswerOpenFile("c:\\pravel\\dati\\pazienti.db");
  form.ButtonChooseFilePdx->click();
  Grab(form, out / "tab1-chosen.png");
  // The patient tab must hold the image group as it is.
  if (const int need = form.TabPazienti->layout()->totalHeightForWidth(form.TabPazienti->width());
      need > form.TabPazienti->height())
    std::cerr << "the patient tab needs " << need << " pixels, has " << form.TabPazienti->height() << "\n";
  form.PageControl1->setCurrentIndex(1);
  Grab(form, out / "tab2.png");
  form.PageControl1->setCurrentIndex(2);
  Grab(form, out / "tab3.png");
  form.PageControl1->setCurrentIndex(0);
  form.ComboBoxGest->setCurrentIndex(0);
  emit form.ComboBoxGest->activated(0);
  Grab(form, out / "tab1-qdesk.png");

  // The patient tab while an import runs, held after its third patient for the picture.
  molvera::tools::SamplePracticeOptions sample;
  sample.patients = 12;
  molvera::tools::GenerateSamplePractice(c / "studio", sample);
  form.ComboBoxGest->setCurrentIndex(3);
  emit form.ComboBoxGest->activated(3);
  form.console().BindSourceFile("c:\\studio\\dati\\pazienti.db");
  form.ShowControls();
  form.ActionAvviaUpdate();
  struct Hold : molvera::QuietObserver {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> imported{0};
    void PatientImported(const molvera::SourcePatient&, std::int32_t) override {
      if (++imported == 3) released.wait_for(std::chrono::seconds(60));
    }
  } hold;
  form.console().PatientImportWatcher = &hold;
  dialogs.AnswerConfirm(true);
  QEventLoop loop;
  QObject::connect(&form, &molvera::TForm1::PatientImportEnded, &loop, &QEventLoop::quit);
  form.ButtonAvvia->click();
  while (form.PatientImportRunning() && form.ProgressPazienti->value() < 3) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  Grab(form, out / "tab1-importing.png");
  hold.release.set_value();
  if (form.PatientImportRunning()) loop.exec();
  Grab(form, out / "tab1-imported.png");
  for (const auto& call : dialogs.Calls())
    if (call.kind == molvera::testkit::ScriptedDialogs::Kind::Message) std::cerr << call.text << "\n" << call.detail << "\n";

  // The same window with its real boxes: the conversion tabs with nothing and with two checked
  // (the price lists here are no tables: the conversion ends in an error box), then an import
  // from its confirmation, while it runs, to its closing box with "Apri il rapporto".
  molvera::QtDialogs real;
  // A box no step expects (an error at start-up) is said and closed, never left waiting.
  QTimer stray;
  QObject::connect(&stray, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible() &&
        !box->property("expected").toBool()) {
      std::cerr << "box not expected: " << box->text().toStdString() << "\n";
      box->reject();
    }
  });
  stray.start(2000);
  molvera::TForm1 window(real);
  real.SetParent(&window);
  window.show();
  window.PageControl1->setCurrentIndex(1);
  CheckOnly(window.ListBoxCod, {});
  Grab(window, out / "tab2-nessuno.png");
  GrabNextBox(window, out / "tab2-nessuno-messaggio.png");
  window.ButtonCodConv->click();
  CheckOnly(window.ListBoxCod, {1, 2});
  Grab(window, out / "tab2-due.png");
  GrabNextBox(window, out / "tab2-due-conferma.png", QMessageBox::Ok,
              [&] { GrabNextBox(window, out / "tab2-errore.png"); });
  window.ButtonCodConv->click();
  window.PageControl1->setCurrentIndex(2);
  CheckOnly(window.CheckListBoxAg, {});
  GrabNextBox(window, out / "tab3-nessuno-messaggio.png");
  window.ButtonAgConvert->click();
  CheckOnly(window.CheckListBoxAg, {0, 2});
  Grab(window, out / "tab3-due.png");
  GrabNextBox(window, out / "tab3-due-conferma.png");
  window.ButtonAgConvert->click();

  window.PageControl1->setCurrentIndex(0);
  window.console().controls.PageControl1 = 0;
  window.console().BindSourceFile("c:\\studio\\dati\\pazienti.db");
  window.ShowControls();
  // Archive 1 holds this file already: a second import there would first ask whether to import
  // it again.
  window.ComboBoxFile->setCurrentIndex(1);
  window.ActionAvviaUpdate();
  struct Slow : molvera::QuietObserver {
    void PatientStarted(const molvera::SourcePatient&) override { QThread::msleep(300); }
  } slow;
  window.console().PatientImportWatcher = &slow;
  QEventLoop ended;
  QObject::connect(&window, &molvera::TForm1::PatientImportEnded, &ended, &QEventLoop::quit);
  GrabNextBox(window, out / "tab1-conferma.png", QMessageBox::Ok,
              [&] { GrabNextBox(window, out / "tab1-fine-rapporto.png"); });
  QTimer::singleShot(0, [&] { window.ButtonAvvia->click(); });
  while (!window.PatientImportRunning() || window.ProgressPazienti->value() < 5) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  Grab(window, out / "tab1-in-corso.png");
  if (window.PatientImportRunning()) ended.exec();
  return 0;
}
