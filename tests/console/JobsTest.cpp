// The window's three jobs on a generated practice and a fresh installation: the patient import
// on its own thread (start, archive choice, closing message, stop between patients, a window
// that keeps working), the services list and the agenda.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <set>
#include <mutex>

#include "tests/support/Installation.h"
#include "ConsoleFixture.h"
#include "LayoutCheck.h"
#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBTransaction.h"
#include "console/StopSignalNotifier.h"
#include "console/Unit1.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"
#include "tools/SamplePractice.h"
#include "tests/support/TargetDatabase.h"

namespace molvera {
namespace {

using Kind = testkit::ScriptedDialogs::Kind;
using testkit::ConsoleTest;
using testkit::QueryText;
using Table = std::vector<std::vector<std::string>>;

// A safety net only: a window that never answers fails the test instead of hanging it.
constexpr auto kNoAnswer = std::chrono::seconds(120);

class ConsoleJobsTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    tools::SamplePracticeOptions options;
    options.patients = 10;
    options.seed = 11;
    options.foldersPerPatient = 2;
    options.clinicalRowsPerFolder = 3;
    options.movementsPerFolder = 2;
    sample_ = tools::GenerateSamplePractice(C("pravel"), options);
    testkit::MakeInstallation(Program());
    // The imaging program's folder, whose aliases name where the pictures are.
    WriteRegistry("user.reg", "Software\\\\Ortens Software\\\\Pixora 32 ++", "install", "c:\\\\pravel\\\\pixora");
  }

  // The window with the sample's patient table bound, as "File da convertire" leaves it.
  std::unique_ptr<TForm1> OpenForm() {
    auto form = std::make_unique<TForm1>(dialogs_);
    form->console().BindSourceFile("c:\\pravel\\dati\\pazienti.db");
    form->ShowControls();
    form->ActionAvviaUpdate();
    dialogs_.Clear();
    return form;
  }

  // Clicks "Avvia l'importazione" and lets the window run until the import has ended.
  static void RunImport(TForm1& form) {
    QEventLoop loop;
    QObject::connect(&form, &TForm1::PatientImportEnded, &loop, &QEventLoop::quit);
    form.ButtonAvvia->click();
    if (form.PatientImportRunning()) loop.exec();
  }

  // Each patient of a patient archive by its source code, with the rows it owns.
  static Table Patients(TForm1& form, int archive) {
    const TargetConnections& target = form.console().target;
    ib::TIBDatabase database;
    database.DatabaseName = archive == 1 ? target.file1 : target.file2;
    database.Params = target.IBDbPaz.Params;
    database.SQLDialect = 1;
    return QueryText(database,
                 "select a.OLDCOD, "
                 "(select count(*) from CARTELLE c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
                 "(select count(*) from CLINICA c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
                 "(select count(*) from CONTAB c where c.CODICE_CLIENTE = a.CODICE_CLIENTE), "
                 "(select count(*) from IMMAGINI c where c.CODICE_CLIENTE = a.CODICE_CLIENTE) "
                 "from ANAGRAFICA a order by a.OLDCOD");
  }

  static void ExpectIdle(TForm1& form) {
    EXPECT_FALSE(form.PatientImportRunning());
    EXPECT_EQ(form.LabelStato->text(), "     ");
    EXPECT_TRUE(form.ButtonAvvia->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(form.ComboBoxGest), static_cast<QWidget*>(form.ComboBoxFile),
                       static_cast<QWidget*>(form.CBEuro), static_cast<QWidget*>(form.ButtonChooseFilePdx),
                       static_cast<QWidget*>(form.ButtonCodConv), static_cast<QWidget*>(form.ButtonAgConvert)})
      EXPECT_TRUE(w->isEnabled()) << w->metaObject()->className();
    EXPECT_TRUE(form.PageControl1->isTabEnabled(1));
    EXPECT_TRUE(form.PageControl1->isTabEnabled(2));
    EXPECT_TRUE(form.ProgressPazienti->isHidden());
    EXPECT_TRUE(form.ButtonInterrompi->isHidden());
  }

  // The closing message's detail, checked to name an existing report file and the report for the
  // practice (the box's "Apri il rapporto"), a page beside it.
  std::string ClosingDetail() {
    const auto& calls = dialogs_.Calls();
    const auto named = [](const std::string& detail, const std::string& label) {
      const std::size_t at = detail.find("\n" + label);
      if (at == std::string::npos) return std::filesystem::path();
      const std::size_t from = at + 1 + label.size();
      return std::filesystem::path(detail.substr(from, detail.find('\n', from) - from));
    };
    for (const auto& call : calls)
      if (call.kind == Kind::Message && call.text == "Conversione terminata") {
        const std::filesystem::path text = named(call.detail, "Rapporto: ");
        const std::filesystem::path page = named(call.detail, "Rapporto per lo studio: ");
        EXPECT_TRUE(std::filesystem::is_regular_file(text)) << call.detail;
        EXPECT_EQ(text.parent_path(), Program() / "report");
        EXPECT_TRUE(std::filesystem::is_regular_file(page)) << call.detail;
        EXPECT_EQ(page, text.parent_path() / (text.stem().string() + ".html"));
        return call.detail.substr(0, call.detail.find("\nRapporto per lo studio: "));
      }
    ADD_FAILURE() << "no \"Conversione terminata\"";
    return "";
  }

  tools::SamplePracticeSummary sample_;
};

TEST_F(ConsoleJobsTest, CancelAtTheConfirmationChangesNothing) {
  auto form = OpenForm();
  dialogs_.AnswerConfirm(false);
  RunImport(*form);

  EXPECT_EQ(dialogs_.Texts(Kind::Confirm), std::vector<std::string>{"Desideri avviare la conversione"});
  // The check before the import ran under the hourglass; its summary is the confirmation's detail.
  ASSERT_EQ(dialogs_.Calls().size(), 3u);
  EXPECT_EQ(dialogs_.Texts(Kind::Busy), (std::vector<std::string>{"1", "0"}));
  const std::string detail = dialogs_.Calls()[2].detail;
  EXPECT_NE(detail.find("verifica: pazienti " + std::to_string(sample_.patients) + ", da importare " +
                        std::to_string(sample_.importablePatients) + ", problemi "),
            std::string::npos)
      << detail;
  EXPECT_NE(detail.find("Pazienti con codice 0 o negativo"), std::string::npos) << detail;
  EXPECT_FALSE(form->PatientImportRunning());
  EXPECT_EQ(form->LabelStato->text(), "        ");
  EXPECT_TRUE(Patients(*form, 1).empty());
  EXPECT_TRUE(Patients(*form, 2).empty());
  // Nothing but the check's own report.
  for (const auto& entry : std::filesystem::directory_iterator(Program() / "report"))
    EXPECT_EQ(entry.path().filename().string().rfind("verifica-", 0), 0u) << entry.path();
}

TEST_F(ConsoleJobsTest, ImportGoesToTheChosenArchiveAndEndsWithTheMessage) {
  auto form = OpenForm();
  ASSERT_TRUE(form->ButtonAvvia->isEnabled());
  ASSERT_TRUE(form->CBImg->isChecked());
  int lastValue = 0, lastMaximum = 0;
  QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value <= 0) return;
    lastValue = value;
    lastMaximum = form->ProgressPazienti->maximum();
  });

  // Archive 2 first, then archive 1: a second run adds to what is there, never elsewhere.
  for (const int archive : {2, 1}) {
    SCOPED_TRACE(archive);
    dialogs_.Clear();
    dialogs_.AnswerConfirm(true);
    form->ComboBoxFile->setCurrentIndex(archive - 1);
    RunImport(*form);

    ASSERT_EQ(dialogs_.Texts(Kind::Error), std::vector<std::string>{});
    EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata"});
    EXPECT_EQ(dialogs_.Texts(Kind::Busy), (std::vector<std::string>{"1", "0", "1", "0"}));  // the check, the import
    const std::string detail = ClosingDetail();
    EXPECT_NE(detail.find("Pazienti importati in Archivio " + std::to_string(archive) + ": " +
                          std::to_string(sample_.importablePatients)),
              std::string::npos)
        << detail;
    EXPECT_EQ(detail.find("interrotta"), std::string::npos) << detail;
    EXPECT_EQ(static_cast<int>(Patients(*form, archive).size()), sample_.importablePatients);
    EXPECT_EQ(lastValue, lastMaximum);
    EXPECT_GE(lastMaximum, sample_.importablePatients);
    ExpectIdle(*form);
  }
  EXPECT_EQ(Patients(*form, 1), Patients(*form, 2));
  int images = 0;
  for (const auto& row : Patients(*form, 1)) images += std::stoi(row[4]);
  EXPECT_EQ(images, sample_.importableImageRows);
}

TEST_F(ConsoleJobsTest, AnArchiveThatCannotBeReachedGoesToTheErrorBox) {
  auto form = OpenForm();
  std::filesystem::remove(Program() / "database" / "pazienti1.fdb");
  dialogs_.AnswerConfirm(true);
  form->ComboBoxFile->setCurrentIndex(1);
  RunImport(*form);

  const auto errors = dialogs_.Texts(Kind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Rapporto: "), std::string::npos) << errors[0];
  EXPECT_TRUE(dialogs_.Texts(Kind::Message).empty());
  EXPECT_FALSE(dialogs_.Busy());
  EXPECT_TRUE(Patients(*form, 1).empty());
  ExpectIdle(*form);
}

// Blocks the import at one event until the window's thread lets it go.
class Gate {
 public:
  void Wait() {
    waited_ = released_.get_future().wait_for(kNoAnswer) == std::future_status::ready;
  }
  void Release() {
    std::call_once(once_, [this] { released_.set_value(); });
  }
  bool Waited() const { return waited_; }

 private:
  std::promise<void> released_;
  std::once_flag once_;
  std::atomic<bool> waited_{false};
};

// Holds the import after its first patient until the gate is released.
// Holds the import once its first patient is written, before the group holding it is committed.
struct AfterFirstPatient : QuietObserver {
  Gate gate;
  std::atomic<int> written{0}, imported{0};
  void PatientWritten(const SourcePatient&) override {
    if (written++ == 0) gate.Wait();
  }
  void PatientImported(const SourcePatient&, std::int32_t) override { ++imported; }
};

TEST_F(ConsoleJobsTest, TheWindowKeepsWorkingAndNamesThePatientWhileTheImportRuns) {
  auto form = OpenForm();
  struct FirstPatient : QuietObserver {
    Gate gate;
    std::string code, name;
    std::atomic<int> started{0}, reconciled{0};
    std::int64_t reconciledPatients = -1;
    void PatientStarted(const SourcePatient& patient) override {
      if (started++ > 0) return;
      code = patient.code;
      name = patient.name;
      gate.Wait();
    }
    // The watcher is told every event, the reconciliation's too.
    void Reconciled(const Reconciliation& r) override {
      ++reconciled;
      reconciledPatients = r.patients;
    }
  } watcher;
  form->console().PatientImportWatcher = &watcher;

  // The import stands at its first patient until a timer of the window has fired and the status
  // line names that patient.
  QString shown;
  bool running = false;
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (watcher.started == 0 || form->LabelStato->text().trimmed().isEmpty()) return;
    shown = form->LabelStato->text();
    running = form->PatientImportRunning() && !form->ProgressPazienti->isHidden() &&
              !form->ButtonInterrompi->isHidden() && !form->ComboBoxGest->isEnabled() &&
              !form->ButtonAvvia->isEnabled() && !form->PageControl1->isTabEnabled(1);
    timer.stop();
    watcher.gate.Release();
  });
  timer.start();
  dialogs_.AnswerConfirm(true);
  RunImport(*form);

  EXPECT_TRUE(watcher.gate.Waited());
  EXPECT_TRUE(running);
  // The first two columns of the patient table: the code and the surname.
  EXPECT_TRUE(shown.startsWith(QString::fromStdString(watcher.code + " "))) << shown.toStdString();
  EXPECT_TRUE(QString::fromStdString(watcher.code + " " + watcher.name).startsWith(shown)) << shown.toStdString();
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata"});
  EXPECT_EQ(static_cast<int>(Patients(*form, 1).size()), sample_.importablePatients);
  EXPECT_EQ(watcher.reconciled, 1);
  EXPECT_EQ(watcher.reconciledPatients, sample_.importablePatients);
  ExpectIdle(*form);
}

TEST_F(ConsoleJobsTest, InterrompiStopsBetweenPatientsAndLeavesOnlyWholePatients) {
  auto form = OpenForm();
  // A whole import into archive 2 tells what each patient brings.
  dialogs_.AnswerConfirm(true);
  form->ComboBoxFile->setCurrentIndex(1);
  RunImport(*form);
  const Table whole = Patients(*form, 2);
  ASSERT_EQ(static_cast<int>(whole.size()), sample_.importablePatients);

  // The import waits after its first patient until the progress bar shows 1 and Interrompi
  // has been clicked.
  AfterFirstPatient watcher;
  form->console().PatientImportWatcher = &watcher;
  QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1 || !form->ButtonInterrompi->isEnabled()) return;
    form->ButtonInterrompi->click();
    watcher.gate.Release();
  });
  dialogs_.Clear();
  dialogs_.AnswerConfirm(true);
  form->ComboBoxFile->setCurrentIndex(0);
  RunImport(*form);

  EXPECT_TRUE(watcher.gate.Waited());
  EXPECT_EQ(watcher.imported, 1);
  const Table stopped = Patients(*form, 1);
  ASSERT_EQ(stopped.size(), 1u);
  // The patient present has every folder, row, movement and image of a whole import.
  EXPECT_NE(std::find(whole.begin(), whole.end(), stopped[0]), whole.end()) << stopped[0][0];

  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata"});
  const std::string detail = ClosingDetail();
  EXPECT_NE(detail.find("Importazione interrotta dopo 1 pazienti"), std::string::npos) << detail;
  EXPECT_NE(detail.find("Pazienti importati in Archivio 1: 1 su "), std::string::npos) << detail;
  const std::string report = detail.substr(detail.find("Rapporto: ") + 10);
  const std::string text = testkit::ReadFile(report);
  EXPECT_NE(text.find("Importazione interrotta dall'utente"), std::string::npos) << text;
  ExpectIdle(*form);
}

// An import stopped after its first patient: starting again asks whether to resume it. Annulla
// does nothing, Si imports the rest (the archive then holds each patient once). Once it has
// finished, a new start asks whether to import the file again as new patients, No first, and No
// leaves the archive as it is.
TEST_F(ConsoleJobsTest, AnImportThatDidNotFinishIsResumedWhenTheUserSaysSo) {
  auto form = OpenForm();
  AfterFirstPatient watcher;
  form->console().PatientImportWatcher = &watcher;
  const auto stopper = QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1 || !form->ButtonInterrompi->isEnabled()) return;
    form->ButtonInterrompi->click();
    watcher.gate.Release();
  });
  dialogs_.AnswerConfirm(true);
  RunImport(*form);
  ASSERT_EQ(Patients(*form, 1).size(), 1u);
  form->console().PatientImportWatcher = nullptr;
  QObject::disconnect(stopper);

  const std::string question =
      "L'importazione precedente di questo file nell'Archivio 1 si è interrotta dopo 1 pazienti. "
      "Riprenderla da dove si era fermata?\n(No: annullarla, togliendo dall'archivio quei pazienti, e importare di "
      "nuovo tutto)";
  dialogs_.Clear();
  dialogs_.AnswerConfirm(true).AnswerQuestion(Dialogs::Answer::Cancel);
  RunImport(*form);
  EXPECT_EQ(dialogs_.Texts(Kind::Question), std::vector<std::string>{question});
  EXPECT_TRUE(dialogs_.Texts(Kind::Message).empty());
  EXPECT_EQ(Patients(*form, 1).size(), 1u);

  dialogs_.Clear();
  dialogs_.AnswerConfirm(true).AnswerQuestion(Dialogs::Answer::Yes);
  RunImport(*form);
  EXPECT_EQ(dialogs_.Texts(Kind::Question), std::vector<std::string>{question});
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata"});
  const Table resumed = Patients(*form, 1);
  EXPECT_EQ(static_cast<int>(resumed.size()), sample_.importablePatients);
  std::set<std::string> codes;
  for (const auto& row : resumed) EXPECT_TRUE(codes.insert(row[0]).second) << "imported twice: " << row[0];

  dialogs_.Clear();
  dialogs_.AnswerConfirm(true).AnswerQuestion(Dialogs::Answer::No);
  RunImport(*form);
  ASSERT_EQ(dialogs_.Texts(Kind::Question).size(), 1u);
  EXPECT_NE(dialogs_.Texts(Kind::Question)[0].find("Importarlo di nuovo, con tutti i pazienti come nuovi?"),
            std::string::npos)
      << dialogs_.Texts(Kind::Question)[0];
  for (const auto& call : dialogs_.Calls()) {
    if (call.kind == Kind::Question) {
      EXPECT_EQ(call.detail, "No");  // what Enter gives
    }
  }
  EXPECT_TRUE(dialogs_.Texts(Kind::Message).empty());
  EXPECT_EQ(static_cast<int>(Patients(*form, 1).size()), sample_.importablePatients);
  ExpectIdle(*form);
}

// "No" to resuming an import that did not finish starts it again: the patients it committed are
// taken out of the archive first, so each patient is there once in the end.
TEST_F(ConsoleJobsTest, AnImportThatDidNotFinishIsStartedAgainWhenTheUserSaysNo) {
  auto form = OpenForm();
  AfterFirstPatient watcher;
  form->console().PatientImportWatcher = &watcher;
  const auto stopper = QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1 || !form->ButtonInterrompi->isEnabled()) return;
    form->ButtonInterrompi->click();
    watcher.gate.Release();
  });
  dialogs_.AnswerConfirm(true);
  RunImport(*form);
  ASSERT_EQ(Patients(*form, 1).size(), 1u);
  form->console().PatientImportWatcher = nullptr;
  QObject::disconnect(stopper);

  dialogs_.Clear();
  dialogs_.AnswerConfirm(true).AnswerQuestion(Dialogs::Answer::No);
  RunImport(*form);
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata"});
  const Table again = Patients(*form, 1);
  EXPECT_EQ(static_cast<int>(again.size()), sample_.importablePatients);
  std::set<std::string> codes;
  for (const auto& row : again) EXPECT_TRUE(codes.insert(row[0]).second) << "imported twice: " << row[0];
  ExpectIdle(*form);
}

// The patient and the progress get rows of their own within the window's fixed size.
TEST_F(ConsoleJobsTest, WhileTheImportRunsTheTabStaysTidy) {
  auto form = OpenForm();
  form->show();
  ASSERT_TRUE(form->GroupBoxImg->isVisible());
  AfterFirstPatient watcher;
  form->console().PatientImportWatcher = &watcher;
  bool checked = false;
  QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1 || checked) return;
    checked = true;
    QApplication::processEvents();
    EXPECT_TRUE(form->LabelStato->isVisible());
    EXPECT_TRUE(form->ProgressPazienti->isVisible());
    EXPECT_TRUE(form->ButtonInterrompi->isVisible());
    testkit::ExpectTidy(*form, form->TabPazienti);
    testkit::ExpectReadingOrder(*form, testkit::PatientTabReadingOrder(*form));
    watcher.gate.Release();
  });
  dialogs_.AnswerConfirm(true);
  RunImport(*form);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(watcher.gate.Waited());
  // Afterwards the note is back and the import's rows are gone.
  EXPECT_TRUE(form->LabelNB->isVisible());
  EXPECT_FALSE(form->LabelStato->isVisible());
  ExpectIdle(*form);
}

// SIGTERM closes the window as its close button does: the import stops after the patient in
// progress, the archive keeps whole patients, and the window closes once the import has ended.
TEST_F(ConsoleJobsTest, ASignalClosesTheWindowAfterThePatientInProgress) {
  auto form = OpenForm();
  form->show();
  dialogs_.AnswerConfirm(true);
  form->ComboBoxFile->setCurrentIndex(1);
  RunImport(*form);
  const Table whole = Patients(*form, 2);

  StopSignalNotifier stop;
  QObject::connect(&stop, &StopSignalNotifier::received, form.get(), [&] { form->close(); });
  AfterFirstPatient watcher;
  form->console().PatientImportWatcher = &watcher;
  bool signalled = false;
  QObject::connect(form->ProgressPazienti, &QProgressBar::valueChanged, [&](int value) {
    if (value != 1 || signalled) return;
    signalled = true;
    ::raise(SIGTERM);
  });
  // The import goes on once the close has asked it to stop ("Interrompi" greys out then).
  QTimer release;
  QObject::connect(&release, &QTimer::timeout, [&] {
    if (signalled && !form->ButtonInterrompi->isEnabled()) watcher.gate.Release();
  });
  release.start(1);
  dialogs_.Clear();
  dialogs_.AnswerConfirm(true);
  form->ComboBoxFile->setCurrentIndex(0);
  RunImport(*form);

  EXPECT_TRUE(signalled);
  EXPECT_TRUE(watcher.gate.Waited());
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->PatientImportRunning());
  const Table stopped = Patients(*form, 1);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_NE(std::find(whole.begin(), whole.end(), stopped[0]), whole.end()) << stopped[0][0];
  EXPECT_NE(ClosingDetail().find("Importazione interrotta dopo 1 pazienti"), std::string::npos);
}

TEST_F(ConsoleJobsTest, ServicesListThroughTheWindow) {
  auto form = OpenForm();
  ASSERT_EQ(form->ListBoxCod->count(), 2);
  form->PageControl1->setCurrentIndex(1);
  form->ComboBoxCod->setCurrentIndex(2);
  dialogs_.AnswerConfirm(true);
  form->ButtonCodConv->click();

  EXPECT_EQ(dialogs_.Texts(Kind::Confirm),
            std::vector<std::string>{"Desideri avviare la conversione dell'elenco prestazioni"});
  EXPECT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione terminata con successo"});
  EXPECT_TRUE(dialogs_.Texts(Kind::Error).empty());
  const Table rows = QueryText(form->console().target.IBDatabaseConfig, "select count(*) from CODICI_ORTO");
  EXPECT_GT(std::stoi(rows.at(0).at(0)), 0);
  EXPECT_EQ(QueryText(form->console().target.IBDatabaseConfig, "select count(*) from CODICI")[0][0], "0");
}

TEST_F(ConsoleJobsTest, AgendaThroughTheWindow) {
  auto form = OpenForm();
  ASSERT_EQ(form->CheckListBoxAg->count(), 2);
  form->PageControl1->setCurrentIndex(2);
  form->ComboBoxAg->setCurrentIndex(1);
  dialogs_.AnswerConfirm(true);
  form->ButtonAgConvert->click();

  EXPECT_EQ(dialogs_.Texts(Kind::Confirm), std::vector<std::string>{"Desideri avviare la conversione delle agende"});
  EXPECT_TRUE(dialogs_.Texts(Kind::Error).empty());
  ASSERT_EQ(dialogs_.Texts(Kind::Message), std::vector<std::string>{"Conversione file su Agenda 2 terminata"});
  std::string detail;
  for (const auto& call : dialogs_.Calls())
    if (call.kind == Kind::Message) detail = call.detail;
  const int copied = std::stoi(detail.substr(detail.find("Righe copiate: ") + 15));
  EXPECT_GT(copied, 0) << detail;
  EXPECT_EQ(QueryText(form->console().target.IBDatabaseAg, "select count(*) from AGENDA2")[0][0], std::to_string(copied));
  EXPECT_EQ(QueryText(form->console().target.IBDatabaseAg, "select count(*) from AGENDA1")[0][0], "0");
}

}  // namespace
}  // namespace molvera
