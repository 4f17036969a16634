/*
 * Tests what building the console does at start-up and the state its controls start in. The
 * fixture fills every place start-up reads: the imaging program's registry entry and settings, a
 * codici folder with matching and non-matching entries, and an agenda.ini with an extra section.
 * Start-up runs in steps; without a configuration database the step that opens it fails with one
 * error, and the steps after it leave their defaults. With testkit::MakeInstallation the target
 * database files are named, not connected, and both lists and the image settings are filled. The
 * last test checks every caption, hint, item list and initial state of the three tabs.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QSet>

#include "tests/support/Installation.h"
#include "ConsoleFixture.h"
#include "console/Unit1.h"
#include "platform/FormatSettings.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"

namespace molvera {
namespace {

using Kind = testkit::ScriptedDialogs::Kind;
using testkit::BareConsole;
using testkit::ConsoleTest;
using testkit::WriteLines;

// Collects every item text in index order, so a whole item list compares at once.
QStringList Items(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Each item's text with " [x]" when checked and " [ ]" otherwise, so text and check state compare
// in one list.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i)
    texts << list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]");
  return texts;
}

// The texts of the labels of a page, in the order they were made.
QStringList LabelTexts(const QWidget* page) {
  QStringList texts;
  for (const QLabel* label : page->findChildren<QLabel*>())
    if (!qobject_cast<const ElidedLabel*>(label)) texts << label->text();
  return texts;
}

// Every source place start-up reads, filled, so a step that runs shows.
class ConsoleStartUpTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    WriteRegistry("user.reg", "Software\\\\Ortens Software\\\\Pixora 32 ++", "install", "c:\\\\pixora");
    WriteLines(C("pixora/foto.ini"), {"[Auto Save]", "path=c:\\pixora\\archivio"});
    // Only listino.db and ORTO.DB should be listed: the .txt file, the hidden .db file and the
    // folder named vecchi.db are not.
    WriteLines(C("pravel/codici/listino.db"), {"x"});
    WriteLines(C("pravel/codici/ORTO.DB"), {"x"});
    WriteLines(C("pravel/codici/leggimi.txt"), {"x"});
    WriteLines(C("pravel/codici/.nascosto.db"), {"x"});
    std::filesystem::create_directories(C("pravel/codici/vecchi.db"));
    // The [Generale] section comes first, so the list must take values only from [Agenda], keeping
    // the file's order.
    WriteLines(C("pravel/agenda.ini"),
              {"[Generale]", "x=1", "[Agenda]", "Dott. Rossi=agrossi.db", "Igiene=d:\\studio\\agenda\\igiene.db"});
  }
};

TEST_F(ConsoleStartUpTest, WithoutConfigurationDatabaseOneErrorAndTheEarlierStepsOnly) {
  // Set to ':' first, so the '.' checked below can only come from start-up.
  ProcessFormatSettings().timeSeparator = ':';
  BareConsole bare(dialogs_);
  ImportConsole& console = bare.console;

  // The one dialog is the error from the failed step; nothing else is shown.
  ASSERT_EQ(dialogs_.Calls().size(), 1u);
  EXPECT_EQ(dialogs_.Calls()[0].kind, Kind::Error);
  EXPECT_FALSE(dialogs_.Calls()[0].text.empty());

  // Steps 1 to 5 took effect.
  EXPECT_EQ(ProcessFormatSettings().timeSeparator, '.');
  EXPECT_TRUE(console.ps && console.Alias && console.AliasFoto);
  EXPECT_EQ(bare.controls.cxButtonEdit1, "c:\\pixora");
  EXPECT_EQ(bare.controls.cxButtonEdit2, "c:\\pravel");
  EXPECT_EQ(bare.controls.PageControl1, 0);
  // Step 6 failed: nothing after it.
  EXPECT_EQ(console.target.file1, "");
  EXPECT_EQ(console.target.file2, "");
  EXPECT_FALSE(console.target.IBDatabaseAg.Connected());
  EXPECT_TRUE(bare.controls.ListBoxCod.empty());
  EXPECT_TRUE(bare.controls.CheckListBoxAg.empty());
  EXPECT_EQ(bare.controls.cxTextPathImg, "");
  EXPECT_FALSE(bare.controls.CBImgOpz1);
  EXPECT_TRUE(bare.controls.CBImgOpz2);
  EXPECT_FALSE(bare.controls.ActionAvviaEnabled);
}

TEST_F(ConsoleStartUpTest, WithAnInstallationFillsTheListsAndReadsTheImageSettings) {
  // Creates the installation in the program folder, so the configuration step succeeds.
  testkit::MakeInstallation(ProgramFolder());
  TForm1 form(dialogs_);
  ImportConsole& console = form.console();

  // The first call's text is printed only when a call was made, i.e. when the expectation fails.
  EXPECT_TRUE(dialogs_.Calls().empty()) << (dialogs_.Calls().empty() ? "" : dialogs_.Calls()[0].text);
  // The database folder ends with the program folder's own trailing separator, so the path matches
  // on either separator.
  const std::string database = ProgramFolderWithSeparator() + "database" + ProgramFolderWithSeparator().back();
  EXPECT_EQ(console.target.file1, database + "pazienti.fdb");
  EXPECT_EQ(console.target.file2, database + "pazienti1.fdb");
  EXPECT_EQ(console.target.IBDbPaz.DatabaseName, console.target.file1);
  EXPECT_EQ(console.target.IBDatabaseAg.DatabaseName, database + "agenda.fdb");
  // Start-up names the target files but opens no connection.
  EXPECT_FALSE(console.target.IBDbPaz.Connected());

  // Every *.db file of codici, each checked; folders, hidden and other files left out.
  EXPECT_EQ(Texts(form.ListBoxCod), (QStringList{"c:\\pravel\\codici\\listino.db [x]",
                                                 "c:\\pravel\\codici\\ORTO.DB [x]"}));
  // The values of section Agenda in file order, without their keys.
  EXPECT_EQ(Texts(form.CheckListBoxAg), (QStringList{"agrossi.db [x]", "d:\\studio\\agenda\\igiene.db [x]"}));
  EXPECT_EQ(form.cxTextPathImg->text(), "c:\\pixora\\archivio");
  EXPECT_TRUE(form.CBImgOpz1->isChecked());
  EXPECT_FALSE(form.CBImgOpz2->isChecked());
  // No source file has been chosen yet, so the import stays disabled.
  EXPECT_FALSE(form.ActionAvvia->isEnabled());
}

// The base fixture writes no registry or settings files; start-up shows no message and leaves
// those fields empty.
TEST_F(ConsoleTest, MissingRegistryAndSettingsFilesLeaveEmptyFieldsWithoutMessage) {
  testkit::MakeInstallation(ProgramFolder());
  BareConsole bare(dialogs_);
  EXPECT_TRUE(dialogs_.Calls().empty());
  EXPECT_EQ(bare.controls.cxButtonEdit1, "");
  // The folder comes from the default profile, not from any written file.
  EXPECT_EQ(bare.controls.cxButtonEdit2, "c:\\pravel");
  EXPECT_TRUE(bare.controls.ListBoxCod.empty());
  EXPECT_TRUE(bare.controls.CheckListBoxAg.empty());
  EXPECT_EQ(bare.controls.cxTextPathImg, "");
  EXPECT_TRUE(bare.controls.CBImgOpz2);
}

TEST_F(ConsoleTest, ControlsHaveTheirCaptionsHintsAndInitialStates) {
  TForm1 form(dialogs_);
  EXPECT_EQ(form.windowTitle(), "Molvera - Importazione dati");
  // The window is fixed at 467 by 362: equal minimum and maximum sizes stop any resizing.
  EXPECT_EQ(form.size(), QSize(467, 362));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());

  ASSERT_EQ(form.PageControl1->count(), 3);
  EXPECT_EQ(form.PageControl1->tabText(0), "Importazione pazienti");
  EXPECT_EQ(form.PageControl1->tabText(1), "Elenco prestazioni");
  EXPECT_EQ(form.PageControl1->tabText(2), "Agende");

  // Importazione pazienti
  EXPECT_EQ(Items(form.ComboBoxGest), (QStringList{"Q-Desk 2001", "Pravel Suite 32", "Pravel Avanzato", "Pravel"}));
  // The default profile is index 3, the last item.
  EXPECT_EQ(form.ComboBoxGest->currentIndex(), 3);
  EXPECT_EQ(form.ButtonChooseFilePdx->text(), "File da convertire");
  EXPECT_EQ(form.ButtonChooseFilePdx->toolTip(), "Apri il file del gestionale da convertire");
  EXPECT_TRUE(form.ButtonChooseFilePdx->font().bold());
  EXPECT_TRUE(form.ButtonChooseFilePdx->isEnabled());
  EXPECT_EQ(form.LabelFile->text(), "File:");
  EXPECT_TRUE(form.LabelFile->font().bold());
  EXPECT_EQ(form.CBEuro->text(), "Converti i prezzi da Lire ad Euro");
  EXPECT_FALSE(form.CBEuro->isChecked());
  EXPECT_EQ(form.CBImg->text(), "Importa Immagini");
  EXPECT_TRUE(form.CBImg->isChecked());
  // The image option starts checked but hidden; choosing an archive with an image table shows it.
  EXPECT_TRUE(form.CBImg->isHidden());
  EXPECT_EQ(Items(form.ComboBoxFile), (QStringList{"Importa in Archivio  1", "Importa in Archivio  2"}));
  EXPECT_EQ(form.ComboBoxFile->currentIndex(), 0);
  EXPECT_EQ(form.ButtonAvvia->text(), "Avvia l'importazione");
  EXPECT_EQ(form.ButtonAvvia->toolTip(), "Avvia l'importazione dati");
  EXPECT_TRUE(form.ButtonAvvia->font().bold());
  EXPECT_FALSE(form.ButtonAvvia->isEnabled());
  // Eight spaces, not empty text.
  EXPECT_EQ(form.LabelStato->text(), "        ");
  EXPECT_EQ(form.GroupBoxImg->title(), "Importazioni immagini");
  EXPECT_TRUE(form.GroupBoxImg->isHidden());
  EXPECT_EQ(form.LabelImpostazioni->text(), "Impostazioni attuali di Pixora Elite 32");
  EXPECT_TRUE(form.LabelImpostazioni->font().bold());
  EXPECT_TRUE(form.cxTextPathImg->isReadOnly());
  EXPECT_EQ(form.CBImgOpz1->text(), "Lascia i file delle immagini nella posizione attuale");
  EXPECT_EQ(form.CBImgOpz2->text(), "Salva nuovamente le immagini utilizzando le impostazioni di Belvix");
  EXPECT_EQ(form.CBForn->text(), "Importa Fornitori come pazienti");
  EXPECT_TRUE(form.CBForn->isHidden());
  EXPECT_FALSE(form.CBForn->isChecked());
  EXPECT_EQ(LabelTexts(form.TabPazienti),
            (QStringList{"Tipo di gestionale", "Percordo d'installazione del gestionale",
                         "Attenzione: I dati verranno aggiunti a quelli già esistenti nel file. Per creare il file "
                         "ex novo utilizzare le funzioni presenti nel gestionale",
                         "NB. Per la diversa gestione dei testi, in fatturazione vengono ripresi solo i dati "
                         "generali della fattura e non il testo. Se si ha necessità di stampare vecchie fatture "
                         "fare la stampa dal vecchio gestionale.",
                         "Impostazioni attuali di Pixora Elite 32", "Percorso d'installazione di Pixora Elite 32",
                         "Percorso di salvataggio delle immagini"}));

  // Elenco prestazioni
  EXPECT_EQ(LabelTexts(form.TabPrestazioni), (QStringList{"Converti i file prestazioni contrassegnati con il check",
                                                          "Selezionare e convertire un file per volta"}));
  EXPECT_EQ(Items(form.ComboBoxCod), (QStringList{"File Prestazioni 1", "File Prestazioni 2", "File Prestazioni 3"}));
  EXPECT_EQ(form.ComboBoxCod->currentIndex(), 0);
  EXPECT_EQ(Items(form.ComboBoxOpCod), (QStringList{"Sostituisci", "Aggiungi"}));
  EXPECT_EQ(form.ComboBoxOpCod->currentIndex(), 0);
  EXPECT_EQ(form.SpeedButton2->text(), "Aggiungi file");
  EXPECT_EQ(form.ButtonCodConv->text(), "Avvia l'importazione");
  EXPECT_EQ(form.ButtonCodConv->toolTip(), "Avvia la conversione dei file");
  EXPECT_TRUE(form.ButtonCodConv->font().bold());
  EXPECT_TRUE(form.ButtonCodConv->isEnabled());

  // Agende
  EXPECT_EQ(LabelTexts(form.TabAgende),
            (QStringList{"Converti i file prestazioni contrassegnati con il check",
                         "Selezionare e convertire un file per volta",
                         "La configurazioni degli orari va fatta da Molvera"}));
  EXPECT_EQ(Items(form.ComboBoxAg), (QStringList{"Agenda 1", "Agenda 2", "Agenda 3"}));
  EXPECT_EQ(form.ComboBoxAg->currentIndex(), 0);
  EXPECT_EQ(form.SpeedButton1->text(), "Aggiungi file");
  EXPECT_EQ(form.ButtonAgConvert->text(), "Avvia l'importazione");
  // Unlike the other two start buttons, this one has no hint.
  EXPECT_EQ(form.ButtonAgConvert->toolTip(), "");
  EXPECT_TRUE(form.ButtonAgConvert->font().bold());
  EXPECT_TRUE(form.ButtonAgConvert->isEnabled());

  // The file dialog's start folder at start-up, whatever profile is selected.
  EXPECT_EQ(form.console().controls.OpenDialog1InitialDir, "c:\\programmi\\ortens\\qdesk\\dati");
}

}  // namespace
}  // namespace molvera
