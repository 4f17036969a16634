/*
 * Tests what choosing a source archive does to the console's data sets: the main table opens on
 * the chosen file, and each query is rebound to a subfolder of the file's folder with a fixed
 * statement. WriteArchive lays out a small archive of two patients across the cartelle, clinica,
 * contab and optional Immagini subfolders, each holding a table with the source file's own name.
 * Choose queues one open-file answer and then triggers the choice through the window's button or
 * the console's action. The tests then compare Binding() of each query with expected folders and
 * statements, open queries to follow their masters, and check the image options and the start
 * action.
 */
#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "console/Unit1.h"

namespace molvera {
namespace {

using Kind = testkit::ScriptedDialogs::Kind;
using paradox::FieldType;
using paradox::TQuery;
using testkit::BareConsole;
using testkit::ConsoleTest;
using testkit::WriteLines;
using testkit::WriteTable;
using Lines = std::vector<std::string>;

// Statement expected on the folder-records query: rows of the current patient code. Every query's
// table name is the chosen file's name inside its subfolder.
const std::string kCart = "select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\"";
// Statement expected on the clinical and accounting queries: rows of one patient code and one
// record-folder number.
const std::string kFolderRows =
    "select * from 'pazienti.db' o where o.\"codice cliente\" = :\"codice cliente\" and "
    "o.\"numero cartella\" = :\"numero cartella\"";
// Fixed literals instead of parameters: only rows with code 0 and folder 0, the third contab row,
// whatever the current patient.
const std::string kContMov =
    "select * from 'pazienti.db' o where o.'codice cliente' = 0 and o.'numero cartella' = 0";
// The image table's "codice" column is matched against a parameter named "codice cliente".
const std::string kImg = "select * from 'pazienti.db' o where o.\"codice\" = :\"codice cliente\"";

// The folder and the statement of a query, as one list for comparisons.
Lines Binding(const TQuery& query) {
  // The folder comes first and then each statement line, so a different subfolder or ORDER BY line
  // makes two bindings differ.
  Lines lines{query.DatabaseName()};
  lines.insert(lines.end(), query.SQL().begin(), query.SQL().end());
  return lines;
}

class ConsoleSourceSelectionTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The imaging program's install folder is c:\pixora, whose alias.ini holds one alias; the
    // image test counts it.
    WriteRegistry("user.reg", "Software\\\\Ortens Software\\\\Pixora 32 ++", "install", "c:\\\\pixora");
    WriteLines(C("pixora/alias.ini"), {"[Alias]", ":ARCHIVIO:=c:\\pixora\\archivio\\"});
  }

  // A source archive named `file` in c:\<folder>\dati: two patients with record folders,
  // clinical rows and accounting rows; an image table when asked.
  std::string WriteArchive(const std::string& folder, const std::string& file, bool images) {
    const std::filesystem::path dati = C(folder + "/dati");
    // Two patients, codes 1 and 2.
    WriteTable(dati / file, {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}},
               {{1, "Rossi"}, {2, "Bianchi"}});
    // Patient 1 has two record folders and patient 2 one, giving QueryCart counts of 2 and 1.
    WriteTable(dati / "cartelle" / file,
               {{"Codice Cliente", FieldType::Long, 4}, {"Numero Cartella", FieldType::Short, 2}},
               {{1, 1}, {1, 2}, {2, 1}});
    // Patient 1's two rows share tooth 12 and differ in Terapia, with "B" written first, so only
    // the ORDER BY puts "A" first.
    WriteTable(dati / "clinica" / file,
               {{"Codice Cliente", FieldType::Long, 4},
                {"Numero Cartella", FieldType::Short, 2},
                {"Dente", FieldType::Short, 2},
                {"Terapia", FieldType::Alpha, 8},
                {"Auto", FieldType::Long, 4},
                {"Progressivo", FieldType::Short, 2}},
               {{1, 1, 12, "B", 2, 0}, {1, 1, 12, "A", 1, 0}, {2, 1, 30, "C", 1, 0}});
    // Patient 1's two rows are written with the larger Data first, so "order by data" shows; the
    // code-0, folder-0 row is the one the fixed query finds.
    WriteTable(dati / "contab" / file,
               {{"Codice Cliente", FieldType::Long, 4},
                {"Numero Cartella", FieldType::Short, 2},
                {"Data", FieldType::Long, 4}},
               {{1, 1, 20240302}, {1, 1, 20240101}, {0, 0, 20230101}});
    // The subfolder name is capitalised, and the expected image binding keeps that spelling.
    if (images)
      WriteTable(dati / "Immagini" / file, {{"Codice", FieldType::Long, 4}, {"Path", FieldType::Alpha, 60}},
                 {{1, ":ARCHIVIO:rossi.jpg"}});
    // The path is returned in the form the console receives from the file dialog, not as a host
    // path.
    return "c:\\" + folder + "\\dati\\" + file;
  }

  void Choose(TForm1& form, const std::string& path) {
    // Clearing first makes dialogs_.Texts() and Calls() cover only this choice.
    dialogs_.Clear();
    dialogs_.AnswerOpenFile(path);
    form.ButtonChooseFilePdx->click();
  }
  // "File da convertire" answered with `path`.
  void Choose(BareConsole& bare, const std::string& path) {
    dialogs_.Clear();
    dialogs_.AnswerOpenFile(path);
    bare.Run(&ImportConsole::ActionChooseFilePdxExecute);
  }
};

TEST_F(ConsoleSourceSelectionTest, ChoosingAnArchiveBindsEveryDatasetWithTheProfilesOrdering) {
  const struct {
    int profile;
    std::string clinicalOrder;
  } cases[] = {
      {kQDesk2001, "order by o.Dente, o.Terapia, o.'Auto', o.Progressivo"},
      {kPravelSuite32, "order by o.Dente, o.Terapia, o.'Auto', o.Progressivo"},
      {kPravelAvanzato, "order by o.Dente, o.Terapia, o.Progressivo"},
      {kPravel, "order by o.Dente, o.Terapia, o.Progressivo"},
  };
  // One archive serves every case; only the profile changes.
  const std::string path = WriteArchive("pravel", "pazienti.db", false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    BareConsole bare(dialogs_);
    bare.ChooseProfile(c.profile);
    // The profile choice set its own folder; c:\pravel is forced so the dialog opens where the
    // archive lies.
    bare.console.controls.cxButtonEdit2 = "c:\\pravel";
    Choose(bare, path);
    EXPECT_EQ(dialogs_.Texts(Kind::OpenFile), Lines{"c:\\pravel\\dati"});
    // The first message is streamed only when the list is not empty, i.e. when the expectation
    // fails.
    EXPECT_TRUE(dialogs_.Texts(Kind::Error).empty()) << dialogs_.Texts(Kind::Error)[0];

    SourceDataSets& s = bare.console.source;
    const std::string D = "c:\\pravel\\dati\\";
    EXPECT_TRUE(s.TableAN.Active());
    EXPECT_EQ(s.TableAN.DatabaseName(), D);
    EXPECT_EQ(s.TableAN.TableName(), "pazienti.db");
    // The filter text is set, but Filtered is off, so the table reads every row.
    EXPECT_EQ(s.TableAN.Filter(), "[codice cliente] > 0");
    EXPECT_FALSE(s.TableAN.Filtered());
    EXPECT_EQ(Binding(s.QueryCart), (Lines{D + "cartelle", kCart}));
    // Profiles kQDesk2001 and kPravelSuite32 also order by 'Auto'; the other two skip it.
    EXPECT_EQ(Binding(s.QueryClin), (Lines{D + "clinica", kFolderRows, c.clinicalOrder}));
    EXPECT_EQ(Binding(s.QueryCont), (Lines{D + "contab", kFolderRows, "order by data"}));
    EXPECT_EQ(Binding(s.QueryContForn), (Lines{D + "contab", kCart, "order by data"}));
    EXPECT_EQ(Binding(s.QueryContMov), (Lines{D + "contab", kContMov}));
    // Choosing binds queries without opening any of them.
    for (const TQuery* q : {&s.QueryCart, &s.QueryClin, &s.QueryCont, &s.QueryContForn, &s.QueryImg, &s.QueryContMov})
      EXPECT_FALSE(q->Active());

    EXPECT_TRUE(bare.controls.ActionAvviaEnabled);
    EXPECT_EQ(bare.controls.LabelFile, path);
    // The archive has no image table, so the image option and group stay hidden and unchecked.
    EXPECT_FALSE(bare.controls.CBImgVisible);
    EXPECT_FALSE(bare.controls.CBImgChecked);
    EXPECT_FALSE(bare.controls.GroupBoxImgVisible);

    // The ordering was fixed by the choice: a later profile change keeps it.
    bare.ChooseProfile(c.profile < 2 ? kPravel : kQDesk2001);
    EXPECT_EQ(s.QueryClin.SQL().back(), c.clinicalOrder);
    EXPECT_TRUE(s.TableAN.Active());
  }
}

TEST_F(ConsoleSourceSelectionTest, TheBoundQueriesFollowTheirMasters) {
  BareConsole bare(dialogs_);
  // Set directly, without a refill, so only the clinical ordering differs from the default.
  bare.console.controls.ComboBoxGest = kPravelSuite32;
  Choose(bare, WriteArchive("pravel", "pazienti.db", true));
  SourceDataSets& s = bare.console.source;
  s.QueryCart.Open();
  s.QueryClin.Open();
  s.QueryContForn.Open();
  s.QueryContMov.Open();
  s.QueryImg.Open();
  // Moving the master makes each open query re-read for patient code 1; QueryClin follows record
  // folder 1.
  s.TableAN.First();  // Rossi, folder 1
  EXPECT_EQ(s.QueryCart.RecordCount(), 2u);
  // Both of patient 1's rows have tooth 12, so Terapia decides and "A" comes before "B".
  EXPECT_EQ(s.QueryClin.FieldByName("Terapia").AsString(), "A");  // ordered by Dente, Terapia
  // QueryContForn matches only the patient code and orders by Data, so the smaller of patient 1's
  // two values comes first.
  EXPECT_EQ(s.QueryContForn.FieldByName("Data").AsString(), "20240101");
  // QueryContMov has fixed literals, so it finds the single code-0, folder-0 row for any patient.
  EXPECT_EQ(s.QueryContMov.RecordCount(), 1u);
  EXPECT_EQ(s.QueryImg.RecordCount(), 1u);
  s.TableAN.Next();  // Bianchi
  // Patient 2 has a single record folder, one clinical row with Terapia "C" and no image row.
  EXPECT_EQ(s.QueryCart.RecordCount(), 1u);
  EXPECT_EQ(s.QueryClin.FieldByName("Terapia").AsString(), "C");
  EXPECT_TRUE(s.QueryImg.IsEmpty());
}

TEST_F(ConsoleSourceSelectionTest, AnImageTableSwitchesTheImageOptionOnAndItsAbsenceOff) {
  const std::string withImages = WriteArchive("pravel", "pazienti.db", true);
  const std::string without = WriteArchive("altro", "pazienti.db", false);
  TForm1 form(dialogs_);
  SourceDataSets& s = form.console().source;

  Choose(form, withImages);
  EXPECT_FALSE(form.CBImg->isHidden());
  EXPECT_TRUE(form.CBImg->isChecked());
  EXPECT_FALSE(form.GroupBoxImg->isHidden());
  EXPECT_EQ(Binding(s.QueryImg), (Lines{"c:\\pravel\\dati\\Immagini", kImg}));
  // The alias file of the registered imaging folder is read when the archive has images; its one
  // alias is counted.
  EXPECT_EQ(form.console().AliasFoto->numAlias, 1u);  // alias.ini of the imaging folder

  // The user may uncheck the option; the group stays.
  form.CBImg->setChecked(false);
  // Re-evaluating the action after the uncheck still leaves the image group shown.
  form.ActionAvviaUpdate();
  EXPECT_FALSE(form.GroupBoxImg->isHidden());

  Choose(form, without);
  // An archive without an image table hides and unchecks the option and hides the group.
  EXPECT_TRUE(form.CBImg->isHidden());
  EXPECT_FALSE(form.CBImg->isChecked());
  EXPECT_TRUE(form.GroupBoxImg->isHidden());
  EXPECT_FALSE(s.QueryImg.Active());
  // QueryImg keeps its last binding.
  EXPECT_EQ(Binding(s.QueryImg), (Lines{"c:\\pravel\\dati\\Immagini", kImg}));
  // The other queries follow the new archive's folder.
  EXPECT_EQ(Binding(s.QueryCart), (Lines{"c:\\altro\\dati\\cartelle", kCart}));

  Choose(form, withImages);
  form.CBImg->setChecked(false);
  // Each successful choice of an archive with images checks the option again, overriding the
  // user's uncheck.
  Choose(form, withImages);  // chosen again: checked again
  EXPECT_TRUE(form.CBImg->isChecked());
  EXPECT_FALSE(form.GroupBoxImg->isHidden());
}

// An unreadable file leaves nothing of the file before seeming chosen: its name and its image
// options are cleared, the import disabled.
TEST_F(ConsoleSourceSelectionTest, ATableThatCannotOpenDisablesTheImportAndClearsTheFileBefore) {
  const std::string good = WriteArchive("pravel", "pazienti.db", true);
  // A file with text content, so opening it as a table fails.
  WriteLines(C("pravel/dati/rotto.db"), {"questo non e' una tabella"});
  TForm1 form(dialogs_);
  SourceDataSets& s = form.console().source;
  Choose(form, good);
  ASSERT_TRUE(s.TableAN.Active());
  // QueryCart is opened so the test can see that a failed choice closes it.
  s.QueryCart.Open();
  // Saved to show that a failed choice leaves every query's binding untouched.
  const Lines cart = Binding(s.QueryCart), clin = Binding(s.QueryClin), img = Binding(s.QueryImg);

  // One unreadable file and one missing file; both must take the same path.
  for (const std::string& bad : {std::string("c:\\pravel\\dati\\rotto.db"), std::string("c:\\pravel\\dati\\manca.db")}) {
    SCOPED_TRACE(bad);
    Choose(form, bad);
    const Lines errors = dialogs_.Texts(Kind::Error);
    // Choose clears the dialogs first, so exactly one error was shown for this choice.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_FALSE(s.TableAN.Active());
    EXPECT_FALSE(s.QueryCart.Active());
    EXPECT_FALSE(form.ActionAvvia->isEnabled());
    EXPECT_FALSE(form.ButtonAvvia->isEnabled());
    EXPECT_EQ(Binding(s.QueryCart), cart);
    EXPECT_EQ(Binding(s.QueryClin), clin);
    EXPECT_EQ(Binding(s.QueryImg), img);
    // The label returns to "File:", so the previous good file no longer looks chosen.
    EXPECT_EQ(form.LabelFile->text().toStdString(), "File:");
    EXPECT_TRUE(form.CBImg->isHidden());
    EXPECT_FALSE(form.CBImg->isChecked());
    EXPECT_TRUE(form.GroupBoxImg->isHidden());
  }

  Choose(form, good);
  // Choosing the good file again opens the table and enables the start action.
  EXPECT_TRUE(form.ActionAvvia->isEnabled());
  // The action follows the table whenever it is re-evaluated.
  s.TableAN.Close();
  // With the table closed, re-evaluating the action disables the start button.
  form.ActionAvviaUpdate();
  EXPECT_FALSE(form.ButtonAvvia->isEnabled());
}

TEST_F(ConsoleSourceSelectionTest, AFileNameWithAQuoteBindsAndOpens) {
  BareConsole bare(dialogs_);
  const std::string path = WriteArchive("pravel", "dell'orto.db", true);
  Choose(bare, path);
  EXPECT_TRUE(dialogs_.Texts(Kind::Error).empty()) << dialogs_.Texts(Kind::Error)[0];
  SourceDataSets& s = bare.console.source;
  ASSERT_TRUE(s.TableAN.Active());
  // The file name is put between the quotes exactly as given, apostrophe included.
  EXPECT_EQ(s.QueryCart.SQL(),
            Lines{"select * from 'dell'orto.db' o where o.\"codice cliente\" = :\"codice cliente\""});
  s.QueryCart.Open();
  s.QueryContMov.Open();
  s.QueryImg.Open();
  // The queries still open and find patient 1's two folders, the code-0 accounting row and the
  // image row.
  EXPECT_EQ(s.QueryCart.RecordCount(), 2u);
  EXPECT_EQ(s.QueryContMov.RecordCount(), 1u);
  EXPECT_EQ(s.QueryImg.RecordCount(), 1u);
  EXPECT_TRUE(bare.controls.ActionAvviaEnabled);
}

// The import leaves its own filter switched on; a file chosen afterwards is read whole again.
TEST_F(ConsoleSourceSelectionTest, AFileChosenAfterAnImportIsUnfiltered) {
  // Codes -4 and 0 are what the filter "> 0" would hide; only 3 is positive.
  WriteTable(C("pravel/dati/fornitori.db"), {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}},
             {{-4, "Fornitore"}, {0, "Studio"}, {3, "Verdi"}});
  const std::string path = WriteArchive("pravel", "pazienti.db", false);
  BareConsole bare(dialogs_);
  SourceDataSets& s = bare.console.source;
  Choose(bare, path);
  // Sets the main table's filter and switches it on, as an import does.
  s.TableAN.SetFilter("[Codice Cliente] > 0");
  s.TableAN.SetFiltered(true);
  Choose(bare, "c:\\pravel\\dati\\fornitori.db");
  EXPECT_TRUE(s.TableAN.Active());
  // The new choice switches filtering off and restores the lower-case filter text.
  EXPECT_FALSE(s.TableAN.Filtered());
  EXPECT_EQ(s.TableAN.Filter(), "[codice cliente] > 0");
  // All three rows are read, including the two with codes not above 0.
  EXPECT_EQ(s.TableAN.RecordCount(), 3u);
}

TEST_F(ConsoleSourceSelectionTest, ChoosingTheSameFileTwiceGivesTheSameBindings) {
  const std::string path = WriteArchive("pravel", "pazienti.db", true);
  BareConsole bare(dialogs_);
  SourceDataSets& s = bare.console.source;
  Choose(bare, path);
  const std::vector<Lines> once{Binding(s.QueryCart), Binding(s.QueryClin), Binding(s.QueryCont),
                                Binding(s.QueryContForn), Binding(s.QueryContMov), Binding(s.QueryImg)};
  Choose(bare, path);
  const std::vector<Lines> twice{Binding(s.QueryCart), Binding(s.QueryClin), Binding(s.QueryCont),
                                 Binding(s.QueryContForn), Binding(s.QueryContMov), Binding(s.QueryImg)};
  // Equal bindings show a second choice replaces each statement instead of adding lines to it.
  EXPECT_EQ(once, twice);
  EXPECT_TRUE(s.TableAN.Active());
}

}  // namespace
}  // namespace molvera
