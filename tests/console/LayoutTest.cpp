// The tabs at the window's fixed size, measured: every control inside the client area, clear of
// the others and at its readable size, in the reading order of the practice program's window.

#include <gtest/gtest.h>

#include "ConsoleFixture.h"
#include "LayoutCheck.h"
#include "console/Unit1.h"

namespace molvera {
namespace {

using testkit::ConsoleTest;
using testkit::ExpectReadingOrder;
using testkit::ExpectTidy;
using testkit::PatientTabReadingOrder;
using testkit::WriteLines;
using testkit::WriteTable;
using paradox::FieldType;

// A source with a picture table and the imaging program's settings, so the image group shows.
class ConsoleLayoutTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    WriteRegistry("user.reg", "Software\\\\Ortens Software\\\\Pixora 32 ++", "install", "c:\\\\programmi\\\\pixora");
    WriteLines(C("programmi/pixora/foto.ini"), {"[Auto Save]", "path=c:\\immagini\\pazienti"});
    for (const char* list : {"listino.db", "ortodonzia.db"}) WriteLines(C(std::string("pravel/codici/") + list), {"x"});
    WriteLines(C("pravel/agenda.ini"), {"[Agenda]", "1=agrossi.db", "2=c:\\studio\\agende\\igienista.db"});
    WriteTable(C("pravel/dati/pazienti.db"), {{"Codice Cliente", FieldType::Long, 4}, {"Cognome", FieldType::Alpha, 20}},
               {{1, "Rossi"}});
    WriteTable(C("pravel/dati/immagini/pazienti.db"),
               {{"Codice", FieldType::Long, 4}, {"Path", FieldType::Alpha, 60}}, {{1, "c:\\immagini\\rossi.jpg"}});
  }

  // The window shown, with its lists filled as a profile choice fills them.
  std::unique_ptr<TForm1> ShownForm() {
    auto form = std::make_unique<TForm1>(dialogs_);
    emit form->ComboBoxGest->activated(form->ComboBoxGest->currentIndex());
    form->show();
    QApplication::processEvents();
    return form;
  }

  static void ChooseSource(TForm1& form) {
    form.console().BindSourceFile("c:\\pravel\\dati\\pazienti.db");
    form.ShowControls();
    QApplication::processEvents();
  }
};

TEST_F(ConsoleLayoutTest, PatientTabAtStartAndWithASourceWithImages) {
  auto form = ShownForm();
  {
    SCOPED_TRACE("start");
    EXPECT_TRUE(form->GroupBoxImg->isHidden());
    ExpectTidy(*form, form->TabPazienti);
    ExpectReadingOrder(*form, PatientTabReadingOrder(*form));
  }
  ChooseSource(*form);
  {
    SCOPED_TRACE("source chosen with images");
    ASSERT_TRUE(form->GroupBoxImg->isVisible());
    ASSERT_TRUE(form->CBImg->isVisible());
    ExpectTidy(*form, form->TabPazienti);
    ExpectReadingOrder(*form, PatientTabReadingOrder(*form));
    // The three options read as the practice program lists them.
    ExpectReadingOrder(*form, {form->CBEuro, form->CBImg, form->ComboBoxFile});
  }
}

TEST_F(ConsoleLayoutTest, ServicesAndAgendaTabs) {
  auto form = ShownForm();
  ASSERT_EQ(form->ListBoxCod->count(), 2);
  ASSERT_EQ(form->CheckListBoxAg->count(), 2);
  form->PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  ExpectTidy(*form, form->TabPrestazioni);
  ExpectReadingOrder(*form, {form->ListBoxCod, form->ComboBoxCod, form->ComboBoxOpCod, form->SpeedButton2,
                             form->ButtonCodConv});
  form->PageControl1->setCurrentIndex(2);
  QApplication::processEvents();
  ExpectTidy(*form, form->TabAgende);
  ExpectReadingOrder(*form, {form->CheckListBoxAg, form->SpeedButton1, form->ComboBoxAg, form->ButtonAgConvert});
}

TEST_F(ConsoleLayoutTest, LongNamesAreCutShortWithAnEllipsis) {
  auto form = ShownForm();
  const QString ellipsis(QChar(0x2026));
  const QString path = "c:\\studio dentistico associato\\archivi storici dal 1990\\pazienti e fornitori\\pazienti.db";
  form->LabelFile->setText(path);
  const QString file = form->LabelFile->ShownText();
  EXPECT_TRUE(file.startsWith("c:\\studio") && file.endsWith("pazienti.db") && file.contains(ellipsis))
      << file.toStdString();
  EXPECT_LE(form->LabelFile->fontMetrics().horizontalAdvance(file), form->LabelFile->contentsRect().width());

  // The patient's name keeps its beginning.
  form->LabelStato->show();
  QApplication::processEvents();
  const QString name = "123 " + QString("Bartolomeo-Castiglioni ").repeated(6);
  form->LabelStato->setText(name);
  const QString shown = form->LabelStato->ShownText();
  EXPECT_TRUE(shown.startsWith("123 Bartolomeo") && shown.endsWith(ellipsis)) << shown.toStdString();
  EXPECT_LE(form->LabelStato->fontMetrics().horizontalAdvance(shown), form->LabelStato->contentsRect().width());
}

TEST_F(ConsoleLayoutTest, ReadOnlySavePathLooksReadOnly) {
  auto form = ShownForm();
  ChooseSource(*form);
  EXPECT_TRUE(form->cxTextPathImg->isReadOnly());
  // Its ground is the window's, not an edit's white like the folder beside it.
  EXPECT_EQ(form->cxTextPathImg->palette().color(QPalette::Base), form->palette().color(QPalette::Window));
  EXPECT_NE(form->cxButtonEdit1->edit()->palette().color(QPalette::Base), form->palette().color(QPalette::Window));
}

}  // namespace
}  // namespace molvera

namespace molvera {
namespace {

// While importing, the bar says the share done and, once there is a pace, the time left.
TEST(ConsoleProgress, TheBarTellsThePercentageAndTheTimeLeft) {
  EXPECT_EQ(ProgressText(0, 40, 0).toStdString(), "%v di %m (%p%)");
  EXPECT_EQ(ProgressText(10, 40, 0.5).toStdString(), "%v di %m (%p%)");
  EXPECT_EQ(ProgressText(10, 40, 20).toStdString(), "%v di %m (%p%), mancano 1 min 00 s");
  EXPECT_EQ(ProgressText(39, 40, 78).toStdString(), "%v di %m (%p%), mancano 2,0 s");
  EXPECT_EQ(ProgressText(40, 40, 80).toStdString(), "%v di %m (%p%)");
}

}  // namespace
}  // namespace molvera
