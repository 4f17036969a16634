/*
 * Generates a 30-patient practice with seed 7 once per suite into a temporary folder, then reads
 * its tables back through paradox::TableFile. It checks their columns, their row counts against
 * the returned summary, and the edge-case rows each table must contain. Other tests generate their
 * own practices to check that a seed reproduces the same bytes, that turning pictures off drops
 * the image table, that a stored picture folder is written into image paths and aliases, and that
 * bad options throw before anything is created. Table lets checks read values by column name.
 * ResolvePicture turns a stored image path into a file on disk through the imaging folder's
 * alias.ini.
 */
#include "tools/SamplePractice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "access/paradox/TableFile.h"
#include "platform/Error.h"
#include "platform/IniFile.h"
#include "tests/support/Files.h"
#include "tests/support/TestFolder.h"

namespace molvera::tools {
namespace {

namespace fs = std::filesystem;
using paradox::TableFile;
using testkit::ReadFile;
using testkit::TestFolder;

// A table read whole, values by column name.
struct Table {
  // Shared by copies of a Table; every value is read through it on demand.
  std::shared_ptr<const TableFile> file;
  // Maps each column name to its field index; if a name occurred twice, the later index would win.
  std::map<std::string, std::size_t> columns;

  explicit Table(const fs::path& path) : file(TableFile::Open(path)) {
    for (std::size_t i = 0; i < file->fields().size(); ++i) columns[file->fields()[i].name] = i;
  }
  std::size_t rows() const { return file->recordCount(); }
  bool Has(const std::string& column) const { return columns.count(column) != 0; }
  // columns.at throws std::out_of_range for an unknown name, so a misspelt column fails the test
  // instead of reading another field.
  Variant At(std::size_t row, const std::string& column) const { return file->Value(row, columns.at(column)); }
  // Reads the column across every row, in record order.
  std::vector<Variant> Column(const std::string& column) const {
    std::vector<Variant> values;
    for (std::size_t r = 0; r < rows(); ++r) values.push_back(At(r, column));
    return values;
  }
};

// Matching relies on Variant's operator==, so each check builds the Variant with the type it
// expects the column to hold.
bool Contains(const std::vector<Variant>& values, const Variant& v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

bool HasNull(const std::vector<Variant>& values) {
  return std::any_of(values.begin(), values.end(), [](const Variant& v) { return v.IsNull(); });
}

class SamplePracticeTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so every TEST_F reads the same generated files and summary_,
  // and none of them may change those files.
  static void SetUpTestSuite() {
    // Created on the heap so the folder outlives each test; TearDownTestSuite deletes it.
    folder_ = new TestFolder;
    root_ = *folder_ / "practice";
    SamplePracticeOptions options;
    options.patients = 30;
    options.seed = 7;
    summary_ = GenerateSamplePractice(root_, options);
  }

  // An empty sub names the patient table in dati itself. Every other table is
  // dati/<sub>/pazienti.db, so all table files share one name in separate folders.
  static fs::path Dati(const std::string& sub) { return sub.empty() ? root_ / "dati" / "pazienti.db" : root_ / "dati" / sub / "pazienti.db"; }

  static void TearDownTestSuite() { delete folder_; }

  static inline TestFolder* folder_ = nullptr;
  static inline fs::path root_;
  static inline SamplePracticeSummary summary_;
};

TEST_F(SamplePracticeTest, TablesHaveTheColumnsTheImportReads) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"", {"Codice Cliente", "Cognome", "Nome", "Indirizzo", "Citta", "CAP", "Provincia", "CF", "CognomeF", "NomeF",
            "IndirizzoF", "CittaF", "CAPF", "ProvinciaF", "CFF", "Cassa", "Badge", "SMS", "Foto"}},
      {"cartelle", {"Codice Cliente", "Numero Cartella", "Data apertura", "Note Anamnesi", "Anam 1", "Anam 2", "Anam 3",
                    "Anam 4", "Preventivo", "ScontoImporto", "CureFatte", "Sconto", "Clin_Scad", "Disattiva",
                    "CASSA BANCA", "BANCA DI GIRO", "CONTO", "DOTTORE"}},
      {"clinica", {"Codice Cliente", "Numero Cartella", "Dente", "Terapia", "Auto", "Progressivo", "Prezzo", "PrezzoSC",
                   "Fatto", "DataFatto", "Data", "Stato", "Convenzione", "Valuta"}},
      {"contab", {"Codice Cliente", "Numero Cartella", "Data", "Tipo", "Importo", "ImportoRA", "ImportoIVA", "Valuta",
                  "Descrizione", "CONTO", "CASSA BANCA", "BANCA DI GIRO", "DOTTORE", "Pagato", "InScadenza"}},
      {"Immagini", {"Codice", "Cartella", "IMMAGINE", "DENTE"}},
  };
  for (const auto& [sub, columns] : expected) {
    const Table table(Dati(sub));
    // The failure message names both the table folder and the missing column.
    for (const auto& column : columns) EXPECT_TRUE(table.Has(column)) << sub << ": " << column;
  }
  // The patient table begins with code and surname: the status line shows those two.
  const Table patients(Dati(""));
  EXPECT_EQ(patients.file->fields()[0].name, "Codice Cliente");
  EXPECT_EQ(patients.file->fields()[1].name, "Cognome");
}

TEST_F(SamplePracticeTest, CountsMatchTheTables) {
  // Each summary count must equal the rows actually written; the patient count is also pinned to
  // the 30 requested.
  EXPECT_EQ(Table(Dati("")).rows(), static_cast<std::size_t>(summary_.patients));
  EXPECT_EQ(summary_.patients, 30);
  EXPECT_EQ(Table(Dati("cartelle")).rows(), static_cast<std::size_t>(summary_.folders));
  EXPECT_EQ(Table(Dati("clinica")).rows(), static_cast<std::size_t>(summary_.clinicalRows));
  EXPECT_EQ(Table(Dati("contab")).rows(), static_cast<std::size_t>(summary_.movements));
  EXPECT_EQ(Table(Dati("Immagini")).rows(), static_cast<std::size_t>(summary_.imageRows));
  std::size_t agendaRows = 0;
  // Agenda books and price lists can be several files, so their rows are summed before the
  // comparison.
  for (const auto& book : summary_.agendaBooks) agendaRows += Table(book).rows();
  EXPECT_EQ(agendaRows, static_cast<std::size_t>(summary_.agendaRows));
  std::size_t priceRows = 0;
  for (const auto& list : summary_.priceLists) priceRows += Table(list).rows();
  EXPECT_EQ(priceRows, static_cast<std::size_t>(summary_.priceListRows));
  // Every file the summary lists must exist on disk.
  for (const auto& file : summary_.files) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(SamplePracticeTest, PatientsCarryTheRowsTheImportSkips) {
  const Table patients(Dati(""));
  int positive = 0, zero = 0, negative = 0, withoutSurname = 0, importable = 0;
  for (std::size_t r = 0; r < patients.rows(); ++r) {
    const auto code = patients.At(r, "Codice Cliente").AsInteger();
    const bool surname = !patients.At(r, "Cognome").AsString().empty();
    (code > 0 ? positive : code == 0 ? zero : negative)++;
    if (code > 0 && !surname) ++withoutSurname;
    // Only a positive code with a surname counts as importable. That count must equal
    // importablePatients, while zero, negative and surname-less rows must each appear at least
    // once.
    if (code > 0 && surname) ++importable;
  }
  EXPECT_GE(zero, 1);
  EXPECT_GE(negative, 1);
  EXPECT_GE(withoutSurname, 1);
  EXPECT_EQ(importable, summary_.importablePatients);

  const auto surnames = patients.Column("Cognome");
  const bool accented = std::any_of(surnames.begin(), surnames.end(), [](const Variant& v) {
    const std::string s = v.AsString();
    // Passes if any surname contains the given byte or an apostrophe.
    return s.find("\xC3") != std::string::npos || s.find('\'') != std::string::npos;
  });
  EXPECT_TRUE(accented);
  // Some patients must have no birth date and no balance, stored as null.
  EXPECT_TRUE(HasNull(patients.Column("Data nascita")));
  EXPECT_TRUE(HasNull(patients.Column("Saldo")));
  // One patient billed to someone else with the billing name left empty.
  bool billedWithoutName = false;
  for (std::size_t r = 0; r < patients.rows(); ++r) {
    // |= keeps the flag once any row matches: a billing surname is present while the billing first
    // name is null.
    billedWithoutName |= !patients.At(r, "CognomeF").AsString().empty() && patients.At(r, "NomeF").IsNull();
  }
  EXPECT_TRUE(billedWithoutName);
  const auto photos = patients.Column("Foto");
  // The number of non-null photos must equal patientPhotos.
  EXPECT_EQ(static_cast<int>(std::count_if(photos.begin(), photos.end(), [](const Variant& v) { return !v.IsNull(); })),
            summary_.patientPhotos);
}

TEST_F(SamplePracticeTest, FoldersClinicalRowsAndMovementsHaveTheirEdgeCases) {
  const Table folders(Dati("cartelle"));
  EXPECT_TRUE(HasNull(folders.Column("Data apertura")));
  EXPECT_TRUE(Contains(folders.Column("Clin_Scad"), Variant("1")));
  EXPECT_TRUE(Contains(folders.Column("Anam 3"), Variant(std::int64_t{1})));
  EXPECT_TRUE(Contains(folders.Column("Disattiva"), Variant("S")));
  EXPECT_TRUE(Contains(folders.Column("CASSA BANCA"), Variant("5")));
  // Collects every (patient code, folder number) pair, so clinical rows and movements can be
  // checked against folders that exist.
  std::set<std::pair<std::int64_t, std::int64_t>> folderKeys;
  for (std::size_t r = 0; r < folders.rows(); ++r) {
    folderKeys.insert({folders.At(r, "Codice Cliente").AsInteger(), folders.At(r, "Numero Cartella").AsInteger()});
  }

  const Table clinical(Dati("clinica"));
  EXPECT_TRUE(Contains(clinical.Column("Stato"), Variant("1")));
  EXPECT_TRUE(Contains(clinical.Column("Dente"), Variant("0")));
  EXPECT_TRUE(Contains(clinical.Column("Dente"), Variant("ab")));
  EXPECT_TRUE(Contains(clinical.Column("Progressivo"), Variant(std::int64_t{7})));
  EXPECT_TRUE(HasNull(clinical.Column("Prezzo")));
  EXPECT_TRUE(Contains(clinical.Column("PrezzoSC"), Variant(0.0L)));
  bool doneWithoutDate = false;
  for (std::size_t r = 0; r < clinical.rows(); ++r) {
    // Looks for a row marked done that has no date of completion.
    doneWithoutDate |= clinical.At(r, "Fatto").AsInteger() == 1 && clinical.At(r, "DataFatto").IsNull();
    const std::pair<std::int64_t, std::int64_t> key{clinical.At(r, "Codice Cliente").AsInteger(),
                                                    clinical.At(r, "Numero Cartella").AsInteger()};
    EXPECT_TRUE(folderKeys.count(key)) << "clinical row " << r << " has no folder";
  }
  EXPECT_TRUE(doneWithoutDate);

  const Table movements(Dati("contab"));
  std::set<std::int64_t> kinds;
  std::set<std::string> currencies;
  int general = 0;
  for (std::size_t r = 0; r < movements.rows(); ++r) {
    kinds.insert(movements.At(r, "Tipo").AsInteger());
    currencies.insert(movements.At(r, "Valuta").AsString());
    const auto code = movements.At(r, "Codice Cliente").AsInteger();
    const auto folder = movements.At(r, "Numero Cartella").AsInteger();
    // A movement whose code and folder are both zero is general and tied to no folder. Rows with a
    // negative code are neither counted nor checked.
    if (code == 0 && folder == 0) {
      ++general;
    } else if (code > 0) {
      EXPECT_TRUE(folderKeys.count({code, folder})) << "movement " << r << " has no folder";
    }
  }
  // Every Tipo from 0 through 10 must appear at least once.
  for (int k = 0; k <= 10; ++k) EXPECT_TRUE(kinds.count(k)) << "kind " << k;
  // Exactly these three Valuta values may appear, the empty one included.
  EXPECT_EQ(currencies, (std::set<std::string>{"", "E", "L"}));
  EXPECT_GE(general, 1);
  EXPECT_EQ(general, summary_.generalMovements);
  EXPECT_TRUE(Contains(movements.Column("CONTO"), Variant("3")));
  EXPECT_TRUE(HasNull(movements.Column("Data")));
}

// The resolution the imaging program's aliases give, enough for the two forms written here.
fs::path ResolvePicture(const std::string& stored, const fs::path& imagingFolder) {
  // A path that does not start with ':' is returned as it is. For ':ARCHIVIO:x\\y.jpg', close is
  // 9, so the name is ARCHIVIO. It is looked up as key ':ARCHIVIO:' in section Alias, and the rest
  // becomes x/y.jpg under that folder. A missing alias gives an empty folder, so the rest alone is
  // returned.
  if (stored.empty() || stored[0] != ':') return stored;
  const std::size_t close = stored.rfind(':');
  const std::string name = stored.substr(1, close - 1);
  const IniFile aliases(imagingFolder / "alias.ini");
  std::string folder = aliases.ReadString("Alias", ":" + name + ":", "");
  std::string rest = stored.substr(close + 1);
  // Backslashes become '/' so that the remaining part splits into path components here.
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return fs::path(folder) / rest;
}

TEST_F(SamplePracticeTest, EveryImageRowPointsAtAPicture) {
  const Table images(Dati("Immagini"));
  ASSERT_GE(images.rows(), 5u);
  int aliasForm = 0, bitmaps = 0, jpegs = 0;
  for (std::size_t r = 0; r < images.rows(); ++r) {
    const std::string stored = images.At(r, "IMMAGINE").AsString();
    // Counts rows in alias form; below, at least one row must use each form.
    aliasForm += stored[0] == ':';
    const fs::path file = ResolvePicture(stored, summary_.imagingFolder);
    ASSERT_TRUE(fs::exists(file)) << stored;
    const std::string bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), 2u);
    // Files are told apart by their first two bytes: "BM" for a bitmap, FF D8 for a JPEG.
    if (bytes.compare(0, 2, "BM") == 0) ++bitmaps;
    else if (bytes.compare(0, 2, "\xFF\xD8") == 0) ++jpegs;
    else ADD_FAILURE() << stored << " is neither a bitmap nor a JPEG";
  }
  EXPECT_GE(aliasForm, 1);
  EXPECT_LT(aliasForm, static_cast<int>(images.rows()));
  EXPECT_GE(bitmaps, 1);
  EXPECT_GE(jpegs, 1);
  // Every image row must resolve to one of the two formats, and their total must equal imageRows.
  EXPECT_EQ(bitmaps + jpegs, summary_.imageRows);
  EXPECT_TRUE(HasNull(images.Column("Cartella")));

  const IniFile foto(summary_.imagingFolder / "foto.ini");
  // The auto-save path in foto.ini must be exactly the picture folder the summary reports.
  EXPECT_EQ(foto.ReadString("Auto Save", "path", ""), summary_.pictureFolder.string());
  for (const Variant& photo : Table(Dati("")).Column("Foto")) {
    if (photo.IsNull()) continue;
    // Patient photos are stored inside the table as bytes and are checked by the same two
    // signatures.
    const Bytes& b = photo.bytes();
    EXPECT_TRUE((b[0] == 'B' && b[1] == 'M') || (b[0] == 0xFF && b[1] == 0xD8));
  }
}

TEST_F(SamplePracticeTest, PriceListsAndAgendas) {
  // The first list has Valuta and Tipo columns and the second has neither; their order is fixed by
  // the summary.
  ASSERT_EQ(summary_.priceLists.size(), 2u);
  const Table withCurrency(summary_.priceLists[0]);
  const Table plain(summary_.priceLists[1]);
  for (const char* column : {"Terapia", "Descrizione", "Prezzo", "Tempo", "Progressivo"}) {
    EXPECT_TRUE(withCurrency.Has(column)) << column;
    EXPECT_TRUE(plain.Has(column)) << column;
  }
  EXPECT_TRUE(withCurrency.Has("Valuta") && withCurrency.Has("Tipo"));
  EXPECT_FALSE(plain.Has("Valuta") || plain.Has("Tipo"));
  const auto currencies = withCurrency.Column("Valuta");
  // The currency column must hold both currencies and at least one null.
  EXPECT_TRUE(Contains(currencies, Variant("E")) && Contains(currencies, Variant("L")) && HasNull(currencies));
  for (const Table* list : {&withCurrency, &plain}) {
    const auto sequence = list->Column("Progressivo");
    // Each list must mix zero and non-zero Progressivo values.
    EXPECT_TRUE(Contains(sequence, Variant(std::int64_t{0})));
    EXPECT_TRUE(std::any_of(sequence.begin(), sequence.end(), [](const Variant& v) { return v.AsInteger() != 0; }));
  }

  const IniFile agenda(summary_.agendaIni);
  const auto entries = agenda.ReadSectionValues("Agenda");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(fs::path(entries[0].second).parent_path(), fs::path());  // a bare name, read from "agenda"
  // The first entry is resolved under root/agenda; the second is absolute and is used as it is.
  EXPECT_TRUE(fs::exists(root_ / "agenda" / entries[0].second));
  EXPECT_TRUE(fs::path(entries[1].second).is_absolute());
  EXPECT_TRUE(fs::exists(entries[1].second));
  const Table book(root_ / "agenda" / entries[0].second);
  // An agenda book must begin with the Data and Ora columns.
  EXPECT_EQ(book.file->fields()[0].name, "Data");
  EXPECT_EQ(book.file->fields()[1].name, "Ora");
  EXPECT_GE(book.rows(), 20u);
}

// Maps each regular file's path relative to root to its full contents, so two generated trees can
// be compared by name and by bytes.
std::map<fs::path, std::string> FilesUnder(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root)] = ReadFile(entry.path());
  }
  return files;
}

TEST(SamplePractice, OneSeedGivesTheSameBytes) {
  SamplePracticeOptions options;
  options.patients = 12;
  options.seed = 42;
  options.storedPictureFolder = "c:\\pravel\\foto";  // else the image rows name each root
  const TestFolder folder;
  const fs::path a = folder / "seed_a", b = folder / "seed_b", c = folder / "seed_c";
  GenerateSamplePractice(a, options);
  GenerateSamplePractice(b, options);
  options.seed = 43;
  GenerateSamplePractice(c, options);
  const auto first = FilesUnder(a), second = FilesUnder(b), third = FilesUnder(c);
  EXPECT_GT(first.size(), 10u);
  // agenda.ini names a book by its full path; everything else must match byte for byte.
  for (const auto& [name, bytes] : first) {
    if (name == "agenda.ini") continue;
    ASSERT_TRUE(second.count(name)) << name;
    EXPECT_TRUE(bytes == second.at(name)) << name;
  }
  // A different seed must change at least the patient and clinical tables.
  EXPECT_TRUE(first.at("dati/pazienti.db") != third.at("dati/pazienti.db"));
  EXPECT_TRUE(first.at("dati/clinica/pazienti.db") != third.at("dati/clinica/pazienti.db"));
}

TEST(SamplePractice, WithoutPicturesThereIsNoImageTable) {
  SamplePracticeOptions options;
  options.patients = 15;
  options.withPictures = false;
  const TestFolder folder;
  const fs::path root = folder / "no_pictures";
  const auto summary = GenerateSamplePractice(root, options);
  EXPECT_FALSE(fs::exists(root / "dati" / "Immagini" / "pazienti.db"));
  EXPECT_FALSE(fs::exists(summary.pictureFolder));
  // All three picture counts must be zero, while folders are still generated.
  EXPECT_EQ(summary.imageRows + summary.pictureFiles + summary.patientPhotos, 0);
  EXPECT_GT(summary.folders, 0);
}

TEST(SamplePractice, StoredPictureFolderNamesThePictures) {
  SamplePracticeOptions options;
  options.patients = 3;
  options.storedPictureFolder = "c:\\pravel\\foto";
  const TestFolder folder;
  const fs::path root = folder / "stored_folder";
  const auto summary = GenerateSamplePractice(root, options);
  const Table images(root / "dati" / "Immagini" / "pazienti.db");
  for (std::size_t r = 0; r < images.rows(); ++r) {
    const std::string stored = images.At(r, "IMMAGINE").AsString();
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_TRUE(stored[0] == ':' || stored.rfind("c:\\pravel\\foto\\", 0) == 0) << stored;
  }
  const IniFile aliases(summary.imagingFolder / "alias.ini");
  EXPECT_EQ(aliases.ReadString("Alias", ":ARCHIVIO:", ""), "c:\\pravel\\foto");
  // The radiograph alias is the stored folder plus rx with a trailing backslash; the archive alias
  // has no trailing backslash.
  EXPECT_EQ(aliases.ReadString("Alias", ":RADIOGRAFIE:", ""), "c:\\pravel\\foto\\rx\\");
}

TEST(SamplePractice, BadOptionsAreRefused) {
  const TestFolder folder;
  const fs::path root = folder / "bad_options";
  // Builds five option sets, each with exactly one invalid field and defaults elsewhere.
  const std::vector<SamplePracticeOptions> bad = [] {
    std::vector<SamplePracticeOptions> list(5);
    list[0].patients = -1;
    list[1].lireShare = 1.5;
    list[2].pictureScale = 0;
    list[3].foldersPerPatient = -2;
    list[4].tableVersion = 40;
    return list;
  }();
  for (const auto& options : bad) EXPECT_THROW(GenerateSamplePractice(root, options), Error);
  // No refused call may leave the root folder behind, so options must be checked before anything
  // is written.
  EXPECT_FALSE(fs::exists(root));

  SamplePracticeOptions none;
  none.patients = 0;
  none.tableVersion = 50;
  // Zero patients is accepted: the patient table is written empty in version 50, and the summary
  // text reports zero.
  const auto summary = GenerateSamplePractice(root, none);
  EXPECT_EQ(Table(summary.patientTable).rows(), 0u);
  EXPECT_EQ(Table(summary.patientTable).file->version(), 50);
  EXPECT_NE(DescribeSummary(summary).find("Pazienti: 0"), std::string::npos);
}

}  // namespace
}  // namespace molvera::tools
