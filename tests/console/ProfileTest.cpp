/*
 * Tests how the import console reacts to a profile choice, a typed or browsed installation folder,
 * added list files and the start buttons. They drive it either through the full window (TForm1) or
 * through a BareConsole that calls ImportConsole handlers directly. The fixture writes fake
 * installations whose price list and agenda carry their folder's name, so an assertion can tell
 * which folder a refill used. Dialog answers are queued on dialogs_ before the action that opens
 * them and are used in order; dialogs_.Calls() records each dialog's kind, starting text and
 * detail. The widgets and console.controls hold the same choices, so a test may check either side.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "ConsoleFixture.h"
#include "console/Unit1.h"
#include "platform/Error.h"

namespace molvera {
namespace {

using Kind = testkit::ScriptedDialogs::Kind;
using testkit::BareConsole;
using testkit::ConsoleTest;
using testkit::WriteLines;

// Joins each entry's text with its check mark, so one vector comparison covers both; {text "a.db",
// checked true} becomes "a.db [x]".
std::vector<std::string> Entries(const std::vector<CheckListEntry>& list) {
  std::vector<std::string> texts;
  for (const CheckListEntry& e : list) texts.push_back(e.text + (e.checked ? " [x]" : " [ ]"));
  return texts;
}

// Chooses a profile the way the user does: the drop-down list's activation.
void ChooseProfile(TForm1& form, int index) {
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand; setting the
  // index first keeps the combo showing the profile the handler is given.
  form.ComboBoxGest->setCurrentIndex(index);
  emit form.ComboBoxGest->activated(index);
}

// Each of the four folders gets codici/<last folder name>.db and an agenda.ini whose one entry is
// "<last folder name>-ag.db".
class ConsoleProfileTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Each installation has one price list and one agenda of its own name.
    for (const char* folder : {"programmi/ortens/qdesk", "programmi/ortens/pravel suite 32", "pravel", "studio/qd"}) {
      // For "programmi/ortens/pravel suite 32" this yields "pravel suite 32", so that folder's
      // list file is "codici/pravel suite 32.db".
      const std::string name = std::filesystem::path(folder).filename().string();
      WriteLines(C(std::string(folder) + "/codici/" + name + ".db"), {"x"});
      WriteLines(C(std::string(folder) + "/agenda.ini"), {"[Agenda]", "1=" + name + "-ag.db"});
    }
  }
};

// Profile 0 takes its folder from the registry's Path value when there is one, otherwise its
// default folder; profiles 2 and 3 share c:\pravel.
TEST_F(ConsoleProfileTest, EachProfileSetsItsFolderAndRefillsBothLists) {
  const struct {
    int profile;
    bool qdeskRegistered;
    std::string folder;
    std::string priceList;
    std::string agenda;
  } cases[] = {
      {0, false, "c:\\programmi\\ortens\\qdesk", "c:\\programmi\\ortens\\qdesk\\codici\\qdesk.db", "qdesk-ag.db"},
      {0, true, "c:\\studio\\qd", "c:\\studio\\qd\\codici\\qd.db", "qd-ag.db"},
      {1, true, "c:\\programmi\\ortens\\pravel suite 32",
       "c:\\programmi\\ortens\\pravel suite 32\\codici\\pravel suite 32.db", "pravel suite 32-ag.db"},
      {2, true, "c:\\pravel", "c:\\pravel\\codici\\pravel.db", "pravel-ag.db"},
      {3, true, "c:\\pravel", "c:\\pravel\\codici\\pravel.db", "pravel-ag.db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    SCOPED_TRACE(c.qdeskRegistered);
    // The registry file is removed first, so the Path value written for one case cannot leak into
    // the next.
    std::filesystem::remove(wine_.Prefix() / "system.reg");
    // A key that is there without the value counts as missing too.
    WriteRegistry("system.reg", "Software\\\\Ortens Software\\\\QDesk\\\\Settings", "Versione", "2001");
    // Only with Path present does profile 0 move from its default folder to c:\studio\qd, as the
    // first two cases show.
    if (c.qdeskRegistered)
      WriteRegistry("system.reg", "Software\\\\Ortens Software\\\\QDesk\\\\Settings", "Path", "c:\\\\studio\\\\qd");

    // A fresh console per case, so each case starts from start-up state.
    BareConsole bare(dialogs_);
    // The first choice always differs from c.profile, so the choice below is a change from another
    // profile's folder and lists.
    bare.ChooseProfile(kPravelSuite32 == c.profile ? kPravel : kPravelSuite32);
    bare.ChooseProfile(c.profile);
    EXPECT_EQ(bare.controls.cxButtonEdit2, c.folder);
    EXPECT_EQ(bare.controls.ComboBoxGest, c.profile);
    // Exactly one entry, checked: the refill replaced the previous profile's list instead of
    // adding to it.
    EXPECT_EQ(Entries(bare.controls.ListBoxCod), std::vector<std::string>{c.priceList + " [x]"});
    EXPECT_EQ(Entries(bare.controls.CheckListBoxAg), std::vector<std::string>{c.agenda + " [x]"});
  }
}

// The window shows what a profile choice put in the console.
TEST_F(ConsoleProfileTest, TheWindowShowsTheProfilesFolderAndLists) {
  // The window's folder field and both list widgets must show what the console's controls hold
  // after the choice.
  TForm1 form(dialogs_);
  // Choosing another profile first means the final choice must overwrite that profile's folder and
  // lists.
  ChooseProfile(form, kPravelSuite32);
  ChooseProfile(form, kPravel);
  EXPECT_EQ(form.console().controls.ComboBoxGest, kPravel);
  EXPECT_EQ(form.cxButtonEdit2->text().toStdString(), "c:\\pravel");
  ASSERT_EQ(form.ListBoxCod->count(), 1);
  EXPECT_EQ(form.ListBoxCod->item(0)->text().toStdString(), "c:\\pravel\\codici\\pravel.db");
  ASSERT_EQ(form.CheckListBoxAg->count(), 1);
  EXPECT_EQ(form.CheckListBoxAg->item(0)->text().toStdString(), "pravel-ag.db");
}

// Without a target installation start-up stops before filling the lists: a profile choice fills them.
// A folder typed by hand refills both lists once its editing is finished, as the "..." button
// does, and is where the source file is looked for.
TEST_F(ConsoleProfileTest, TypedFolderRefillsTheListsAndIsWhereTheSourceFileIsLookedFor) {
  TForm1 form(dialogs_);
  ChooseProfile(form, kPravel);
  ASSERT_EQ(form.ListBoxCod->count(), 1);
  const auto before = form.console().controls.ListBoxCod;
  // The field is cleared before typing, so the typed text is the whole folder.
  form.cxButtonEdit2->edit()->clear();
  QTest::keyClicks(form.cxButtonEdit2->edit(), "c:\\studio\\qd");
  // Not while typing.
  EXPECT_EQ(form.console().controls.ListBoxCod, before);
  // The widget also still shows the old list while the text is being typed.
  EXPECT_EQ(form.ListBoxCod->item(0)->text(), "c:\\pravel\\codici\\pravel.db");
  // Return ends the editing; only then are both lists rebuilt from the typed folder.
  QTest::keyClick(form.cxButtonEdit2->edit(), Qt::Key_Return);
  ASSERT_EQ(form.ListBoxCod->count(), 1);
  EXPECT_EQ(form.ListBoxCod->item(0)->text(), "c:\\studio\\qd\\codici\\qd.db");
  ASSERT_EQ(form.CheckListBoxAg->count(), 1);
  EXPECT_EQ(form.CheckListBoxAg->item(0)->text(), "qd-ag.db");

  dialogs_.Clear();
  // One queued answer: the file dialog is cancelled.
  dialogs_.AnswerOpenFile(std::nullopt);
  form.ButtonChooseFilePdx->click();
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Calls()[0].kind, Kind::OpenFile);
  // The file dialog opens in the typed folder's "dati" subfolder.
  EXPECT_EQ(dialogs_.Calls()[0].text, "c:\\studio\\qd\\dati");
  EXPECT_EQ(dialogs_.Calls()[0].detail, "*.db|*.db");
  // Cancelled: only the dialog's folder changed.
  EXPECT_EQ(form.console().controls.OpenDialog1InitialDir, "c:\\studio\\qd\\dati");
  // The label keeps its initial "File:" because no file was chosen.
  EXPECT_EQ(form.LabelFile->text(), "File:");
}

TEST_F(ConsoleProfileTest, FolderButtonChoosesTheSourceFolderAndRefills) {
  BareConsole bare(dialogs_);
  bare.ChooseProfile(kPravel);
  dialogs_.Clear();
  // Two answers are queued for the two clicks: the first cancels, the second picks c:\studio\qd.
  dialogs_.AnswerChooseFolder(std::nullopt).AnswerChooseFolder("c:\\studio\\qd");

  bare.Run(&ImportConsole::cxButtonEdit2PropertiesButtonClick);  // cancelled
  // A cancelled folder dialog leaves both the folder and its list as they were.
  EXPECT_EQ(bare.controls.cxButtonEdit2, "c:\\pravel");
  EXPECT_EQ(Entries(bare.controls.ListBoxCod), std::vector<std::string>{"c:\\pravel\\codici\\pravel.db [x]"});

  bare.Run(&ImportConsole::cxButtonEdit2PropertiesButtonClick);
  EXPECT_EQ(bare.controls.cxButtonEdit2, "c:\\studio\\qd");
  EXPECT_EQ(Entries(bare.controls.ListBoxCod), std::vector<std::string>{"c:\\studio\\qd\\codici\\qd.db [x]"});
  EXPECT_EQ(Entries(bare.controls.CheckListBoxAg), std::vector<std::string>{"qd-ag.db [x]"});

  const auto calls = dialogs_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.kind, Kind::ChooseFolder);
    // The first call is cancelled, so the second dialog also starts at c:\pravel; the dialog
    // starts at the folder current when it opens.
    EXPECT_EQ(call.text, "c:\\pravel");
    EXPECT_EQ(call.detail, "Cartella Gestionale");
  }
}

// A folder outside the prefix's drives keeps the host's form: what is found below it is named
// with the same separator, never "/home/...\\codici\\...".
TEST_F(ConsoleProfileTest, AHostFolderNamesItsFilesWithItsOwnSeparator) {
  // wine_.Root() lies outside the prefix's drives, so this path keeps the host's separator.
  const std::filesystem::path studio = wine_.Root() / "altrove" / "studio";
  WriteLines(studio / "codici" / "listino.db", {"x"});
  BareConsole bare(dialogs_);
  dialogs_.Clear();
  // The folder dialog returns the host path; the file dialog is then cancelled.
  dialogs_.AnswerChooseFolder(studio.string()).AnswerOpenFile(std::nullopt);
  bare.Run(&ImportConsole::cxButtonEdit2PropertiesButtonClick);
  bare.Run(&ImportConsole::ActionChooseFilePdxExecute);
  // The list entry is built with the host separator all the way, matching std::filesystem's own
  // join.
  EXPECT_EQ(Entries(bare.controls.ListBoxCod),
            std::vector<std::string>{(studio / "codici" / "listino.db").string() + " [x]"});
  // Even with the file dialog cancelled, its starting folder became the chosen folder plus "dati".
  EXPECT_EQ(bare.controls.OpenDialog1InitialDir, (studio / "dati").string());
}

// No codici folder exists under any profile's folder, so each refill finds no list files and no
// error is shown.
TEST_F(ConsoleTest, WithoutCodiciTheServicesListStaysEmptyOnEveryRefill) {
  WriteLines(C("pravel/agenda.ini"), {"[Agenda]", "a=uno.db"});
  BareConsole bare(dialogs_);
  for (int profile : {0, 1, 2, 3}) {
    bare.ChooseProfile(profile);
    EXPECT_TRUE(bare.controls.ListBoxCod.empty()) << profile;
  }
  // Only c:\pravel has an agenda.ini, and the last profile chosen in the loop uses c:\pravel, so
  // one agenda entry is listed.
  EXPECT_EQ(bare.controls.CheckListBoxAg.size(), 1u);  // profile "Pravel" again
}

// The agenda list shows each line's value as a read of its key gives it: no quotes, the first
// value of a repeated key, everything after the first '='.
TEST_F(ConsoleTest, TheAgendaListTakesTheValuesAsTheSettingsReaderGivesThem) {
  // The agenda file has a quoted value, key 1 given twice and a value containing '='.
  WriteLines(C("pravel/agenda.ini"), {"[Agenda]", "1=\"c:\\studio\\ag uno.db\"", "2=due.db", "1=altro.db",
                                     "3=c:\\a=b\\tre.db"});
  BareConsole bare(dialogs_);
  bare.ChooseProfile(kPravel);
  // The list follows the file's lines, but each value is read by its key: the second "1=" line
  // shows key 1's first value, not "altro.db".
  EXPECT_EQ(Entries(bare.controls.CheckListBoxAg),
            (std::vector<std::string>{"c:\\studio\\ag uno.db [x]", "due.db [x]", "c:\\studio\\ag uno.db [x]",
                                      "c:\\a=b\\tre.db [x]"}));
}

TEST_F(ConsoleTest, AggiungiFileAppendsACheckedEntryAndKeepsTheUsersChecks) {
  WriteLines(C("pravel/codici/uno.db"), {"x"});
  WriteLines(C("pravel/agenda.ini"), {"[Agenda]", "a=uno.db"});
  TForm1 form(dialogs_);
  ChooseProfile(form, kPravel);
  ASSERT_EQ(form.ListBoxCod->count(), 1);
  // The user's uncheck is made on the widget only; the later checks show it reached the console's
  // list.
  form.ListBoxCod->item(0)->setCheckState(Qt::Unchecked);
  dialogs_.Clear();
  // Three answers for three clicks: a price list file, a cancel, then an agenda file.
  dialogs_.AnswerOpenFile("c:\\altro\\due.db").AnswerOpenFile(std::nullopt).AnswerOpenFile("c:\\altro\\ag.db");

  // SpeedButton2 adds to the price list and SpeedButton1 to the agenda list; each appended entry
  // is checked.
  form.SpeedButton2->click();
  form.SpeedButton2->click();  // cancelled: nothing added
  form.SpeedButton1->click();

  EXPECT_EQ(Entries(form.console().controls.ListBoxCod),
            (std::vector<std::string>{"c:\\pravel\\codici\\uno.db [ ]", "c:\\altro\\due.db [x]"}));
  EXPECT_EQ(Entries(form.console().controls.CheckListBoxAg),
            (std::vector<std::string>{"uno.db [x]", "c:\\altro\\ag.db [x]"}));
  // Appending does not reset the earlier entry's unchecked state in the widget.
  EXPECT_EQ(form.ListBoxCod->item(0)->checkState(), Qt::Unchecked);
  EXPECT_EQ(form.ListBoxCod->item(1)->checkState(), Qt::Checked);
  EXPECT_EQ(form.CheckListBoxAg->item(1)->text(), "c:\\altro\\ag.db");
  // The shared dialog starts where it stood and is left there.
  for (const auto& text : dialogs_.Texts(Kind::OpenFile)) EXPECT_EQ(text, "c:\\programmi\\ortens\\qdesk\\dati");
  // The profile chosen above has folder c:\pravel, yet the dialog's folder stayed at its start-up
  // value: the choice did not move it.
  EXPECT_EQ(form.console().controls.OpenDialog1InitialDir, "c:\\programmi\\ortens\\qdesk\\dati");
}

TEST_F(ConsoleTest, EachStartButtonRunsItsJobWithTheUsersChoices) {
  TForm1 form(dialogs_);
  std::vector<std::string> ran;
  ImportConsole& console = form.console();
  // The jobs are replaced with recorders, so the test sees which job ran and the combo indices
  // each one read from console.controls.
  console.ServicesListJob = [&] {
    ran.push_back("prestazioni " + std::to_string(console.controls.ComboBoxCod) + " " +
                  std::to_string(console.controls.ComboBoxOpCod));
  };
  console.AgendaJob = [&] { ran.push_back("agende " + std::to_string(console.controls.ComboBoxAg)); };
  // Indices are set on the widgets; the recorded "2 1" and "1" show they reach console.controls
  // before each job runs.
  form.ComboBoxCod->setCurrentIndex(2);
  form.ComboBoxOpCod->setCurrentIndex(1);
  form.ComboBoxAg->setCurrentIndex(1);

  form.ButtonCodConv->click();
  form.ButtonAgConvert->click();
  // Without a chosen source file the import button is disabled, so its click runs nothing and adds
  // nothing to ran.
  form.ButtonAvvia->click();  // disabled: no source file
  EXPECT_EQ(ran, (std::vector<std::string>{"prestazioni 2 1", "agende 1"}));

  // An Error thrown by a job is caught and its text shown in one error dialog.
  console.AgendaJob = [] { throw Error("Tabella agenda non trovata"); };
  dialogs_.Clear();
  form.ButtonAgConvert->click();
  EXPECT_EQ(dialogs_.Texts(Kind::Error), std::vector<std::string>{"Tabella agenda non trovata"});
}

}  // namespace
}  // namespace molvera
