// Detail queries following their masters: patients -> record folders -> clinical rows and
// accounting, patients -> images, with parameters taken from the master's columns by name.

#include <gtest/gtest.h>

#include "DatasetArchiveFixture.h"
#include "access/paradox/DataSource.h"
#include "access/paradox/Table.h"

namespace molvera::paradox {
namespace {

using testkit::ArchiveTest;
using testkit::Column;

using Strings = std::vector<std::string>;

class MasterDetailTest : public ArchiveTest {
 protected:
  // Bound the way the console binds them, and opened the way the import driver opens them.
  void BindAndOpen(const std::string& f) {
    tableAN.SetDatabaseName(Folder());
    tableAN.SetTableName(f);
    tableAN.SetFilter("[codice cliente] > 0");
    tableAN.Open();
    Bind(queryCart, "cartelle", PatientSelect(f));
    Bind(queryClin, "clinica", FolderSelect(f), "o.Dente, o.Terapia, o.'Auto', o.Progressivo");
    Bind(queryCont, "contab", FolderSelect(f), "data");
    Bind(queryImg, "Immagini", ImageSelect(f));
    queryCart.SetDataSource(&dsAn);
    queryClin.SetDataSource(&dsCart);
    queryCont.SetDataSource(&dsCart);
    queryImg.SetDataSource(&dsAn);
    queryCart.Open();
    queryClin.Open();
    queryCont.Open();
    queryImg.Open();
    tableAN.SetFilter("[Codice Cliente] > 0");
    tableAN.SetFiltered(true);
    tableAN.First();
  }

  // One line per patient: code, then per folder "number:clinical rows/accounting rows", then images.
  std::string Walk() {
    std::string text;
    for (tableAN.First(); !tableAN.Eof(); tableAN.Next()) {
      text += tableAN.FieldByName("Codice Cliente").AsString() + " ";
      for (queryCart.First(); !queryCart.Eof(); queryCart.Next()) {
        text += queryCart.FieldByName("numero cartella").AsString() + ":";
        for (const auto& r : Column(queryClin, "Descr")) text += r;
        text += "/";
        for (const auto& r : Column(queryCont, "Descr")) text += r;
        text += " ";
      }
      text += "img";
      for (const auto& r : Column(queryImg, "Descr")) text += " " + r;
      text += "\n";
    }
    return text;
  }

  TTable tableAN;
  TDataSource dsAn{&tableAN};
  TQuery queryCart;
  TDataSource dsCart{&queryCart};
  TQuery queryClin, queryCont, queryImg;
};

TEST_F(MasterDetailTest, DetailsFollowTheCurrentRowOfTheirMasters) {
  WriteArchive("pazienti.db");
  BindAndOpen("pazienti.db");
  EXPECT_EQ(Walk(),
            "1 1:r4r5r2r6r1r0/c4c3c0 2:r7/c2 img i1 i2\n"
            "2 1:r3/c6 img i0\n"
            "3 img\n");
  EXPECT_EQ(queryImg.FieldByName("IMMAGINE").AsBytes(), Bytes{});  // patient 3 has none: null fields
  tableAN.First();
  queryImg.First();
  EXPECT_EQ(queryImg.FieldByName("IMMAGINE").AsBytes(), (Bytes{'B', 'M', 2, 2}));
}

TEST_F(MasterDetailTest, LocateAndCloseOfTheMasterMoveTheDetails) {
  WriteArchive("pazienti.db");
  BindAndOpen("pazienti.db");
  ASSERT_TRUE(tableAN.Locate("codice cliente", 2));
  EXPECT_EQ(Column(queryClin, "Descr"), Strings{"r3"});
  ASSERT_FALSE(tableAN.Locate("codice cliente", 99));  // no move: the details stay
  EXPECT_EQ(Column(queryCont, "Descr"), Strings{"c6"});

  // A detail's own moves re-run its details.
  tableAN.First();
  queryCart.Last();
  EXPECT_EQ(Column(queryClin, "Descr"), Strings{"r7"});

  // The recovery of the import driver: close, reopen, find the patient again.
  queryCart.Close();
  queryClin.Close();
  queryCont.Close();
  tableAN.Close();
  EXPECT_FALSE(queryImg.Active() && !queryImg.IsEmpty());  // an open detail of a closed master is empty
  tableAN.Open();
  ASSERT_TRUE(tableAN.Locate("Codice Cliente", 1));
  tableAN.Next();
  queryCart.Open();
  queryClin.Open();
  queryCont.Open();
  EXPECT_EQ(tableAN.FieldByName("Codice Cliente").AsInteger(), 2);
  EXPECT_EQ(Column(queryClin, "Descr"), Strings{"r3"});
  EXPECT_EQ(Column(queryImg, "Descr"), Strings{"i0"});
}

TEST_F(MasterDetailTest, MasterColumnWinsOverAParameterSetByHandAndUnmatchedNamesKeepIt) {
  WriteArchive("pazienti.db");
  BindAndOpen("pazienti.db");
  // The patient table has no "numero cartella": a clinical query on it takes that one by hand.
  TQuery q;
  Bind(q, "clinica", FolderSelect("pazienti.db"));
  q.SetParam("codice cliente", 2);
  q.SetParam("numero cartella", 2);
  q.SetDataSource(&dsAn);
  q.Open();
  tableAN.First();
  EXPECT_EQ(Column(q, "Descr"), Strings{"r7"});
  EXPECT_EQ(q.ParamNames(), (Strings{"codice cliente", "numero cartella"}));
  q.SetDataSource(nullptr);
  EXPECT_EQ(Column(q, "Descr"), Strings{});  // now "codice cliente" is 2 again, with folder 2: none
}

TEST_F(MasterDetailTest, LinksSurviveTheDestructionOfEitherSide) {
  WriteArchive("pazienti.db");
  auto master = std::make_unique<TTable>();
  master->SetDatabaseName(Folder());
  master->SetTableName("pazienti.db");
  master->Open();
  TDataSource source(master.get());
  {
    TQuery detail;
    Bind(detail, "cartelle", PatientSelect("pazienti.db"));
    detail.SetDataSource(&source);
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 2u);
  }
  master->Next();  // the destroyed detail is no longer told
  TQuery detail;
  Bind(detail, "cartelle", PatientSelect("pazienti.db"));
  detail.SetDataSource(&source);
  detail.Open();
  master.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  {
    auto other = std::make_unique<TDataSource>(nullptr);
    detail.SetDataSource(other.get());
  }
  EXPECT_EQ(detail.DataSource(), nullptr);
}

}  // namespace
}  // namespace molvera::paradox
