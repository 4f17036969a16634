/*
 * Checks the image pass, which turns one patient's source image rows into target Immagini rows.
 * Each picture is either embedded as JPEG in GRAPHICS or left as a file whose path goes in
 * EXTFILE, as the settings row of the configuration database says. The fixture class writes the
 * source, sets the aliases and starts the patient before each call to ImportPatientImages; results
 * are read back as rows, observer reports and counters. Copied files are listed by CopiedPictures
 * in a journal, removed on rollback and released on commit, and a leftover journal is recovered by
 * a later run.
 */
#include "import/walk/ImageImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/import/ImportFixture.h"
#include "access/firebird/IBScript.h"
#include "access/paradox/TableFile.h"
#include "import/rules/FieldRules.h"
#include "import/job/PatientImportJob.h"
#include "import/rules/PictureRule.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "schema/TargetSchema.h"
#include "tests/support/Files.h"
#include "tests/support/Png.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"
#include "tests/support/Installation.h"

namespace molvera {
namespace {

namespace stdfs = std::filesystem;
using testkit::At;
using testkit::ImportFixture;
using Row = testkit::NamedRow;
using testkit::ReadBytes;
using testkit::SourceArchive;
using testkit::TargetDatabase;
using testkit::TargetRow;
using testkit::TestFolder;
using testkit::WriteBytes;

// Fixes the seed source for its lifetime, so copied file names can be predicted, and clears it on
// destruction so later tests get the usual source.
struct FixedSeed {
  explicit FixedSeed(std::uint32_t seed) { SetSeedSource([seed] { return seed; }); }
  ~FixedSeed() { SetSeedSource(nullptr); }
};

// Pixel values come from the index and wrap in uint8_t; the picture holds width * height pixels of
// three bytes each, so its size can be checked after encoding.
RgbImage Picture(int width, int height) {
  RgbImage im;
  im.width = width;
  im.height = height;
  for (int i = 0; i < width * height; ++i)
    im.rgb.insert(im.rgb.end(), {std::uint8_t(i * 3), std::uint8_t(i * 5), std::uint8_t(200 - i % 50)});
  return im;
}

// The tests pair 2835, 3780 and 11811 pixels per metre with 72, 96 and 300 dpi; for example, 2835
// × 0.0254 = 72.009, rounded to 72.
Bytes Bmp(int width, int height, std::int32_t ppm) { return EncodeBitmap(Picture(width, height), ppm, ppm); }

// libjpeg's output without its JFIF segment, as some cameras write.
Bytes PlainJpeg(int width, int height) {
  const Bytes jpeg = EncodeJpeg(Picture(width, height), 80);
  // The result is 18 bytes shorter: it keeps the first two bytes and goes on from byte 20, leaving
  // out bytes 2 to 19.
  Bytes out(jpeg.size() - 18);
  out[0] = jpeg[0];
  out[1] = jpeg[1];
  std::copy(jpeg.begin() + 20, jpeg.end(), out.begin() + 2);
  return out;
}

// A configuration database made by schema/ in `folder`.
stdfs::path NewConfigDatabase(const TestFolder& folder) {
  testkit::CopyEmptyDatabase("config.fdb", folder / "config.fdb");
  return folder / "config.fdb";
}

// IMMAGINE is the third entry, which APictureThatCannotBeEmbedded reads back as a.images[i][2];
// `more` entries follow the defaults.
Row Image(int code, Variant folder, const std::string& path, Row more = {}) {
  Row row = {{"Codice", code}, {"Cartella", folder}, {"IMMAGINE", path}, {"DENTE", "16"},
             {"Descrizione", "Foto intraorale"}, {"Note", "prima"}};
  row.insert(row.end(), more.begin(), more.end());
  return row;
}

// One patient (source code 57, De Luca Anna, badge as given) with first folder 4, and the
// pass's surroundings set up as the driver sets them.
class ImageImportTest : public ::testing::Test {
 protected:
  // Writes the archive, turns images on, points the context at the configuration database, sets
  // both aliases and starts patient 57. That patient's folders 4 and 5 are the target folders.
  // Settings and redefined fields must be in place before this call.
  void Start(std::vector<Row> images, const std::string& badge = "") {
    a.patients = {{{"Codice Cliente", 57}, {"Cognome", "De Luca"}, {"Nome", "Anna"}, {"Badge", badge}}};
    a.folders = {{{"Codice Cliente", 57}, {"Numero Cartella", 4}}, {{"Codice Cliente", 57}, {"Numero Cartella", 5}}};
    a.images = std::move(images);
    f.WriteSource(a);
    f.ctx.options.importImages = true;
    f.ctx.IBDatabaseConfig = &config.db;
    f.Alias.ExtractRelativePath(ArchiveLocation{"", ImportFixture::ArchivePath()});
    // The alias file maps :ARCHIVIO: to the pictures folder, so ":ARCHIVIO:d.jpg" finds a file
    // written with Pic; an alias the file lacks, such as :NESSUNO:, is not resolved.
    std::ofstream(imaging.path() / "alias.ini") << "[Alias]\n:ARCHIVIO:=" << pictures.path().string() << "/\n";
    f.AliasFoto.SetAliasFromIni(imaging.path().string());
    f.StartPatient(57);
  }
  // Returns the full path, the form a source row stores.
  std::string Pic(const std::string& name, const Bytes& data) {
    WriteBytes(pictures.path() / name, data);
    return (pictures.path() / name).string();
  }
  std::vector<TargetRow> Images() { return f.Rows("Immagini", "autoid"); }
  // The settings row of the configuration database.
  void ImageSettings(const std::string& saveTo, const std::string& folder, const std::string& noSubFolders) {
    // SAVETO "1" makes the pass copy files and fill EXTFILE; with "0" the picture is embedded, as
    // it is in the tests that never call this. An empty EXTERNAL_FOLDER means the immagini folder
    // beside the archive, and NO_SOTTODIR "1" leaves out the subfolders.
    config.Run({"insert into IMP_IMMAGINI (ID, SAVETO, EXTERNAL_FOLDER, NO_SOTTODIR) values (1, '" + saveTo + "', '" +
                folder + "', '" + noSubFolders + "');"});
  }

  // Members are built in declaration order, so configFolder exists before config creates its
  // database inside it.
  TestFolder pictures, imaging, store, configFolder;
  TargetDatabase config{NewConfigDatabase(configFolder)};
  ImportFixture f;
  SourceArchive a;
};

// Checks the size, three colour components and a JFIF density in dots per inch, equal on both
// axes.
void ExpectJpeg(const Bytes& jpeg, int width, int height, std::uint16_t dpi) {
  const JpegInfo info = InspectJpeg(jpeg);
  EXPECT_EQ(info.width, width);
  EXPECT_EQ(info.height, height);
  EXPECT_EQ(info.components, 3);
  ASSERT_TRUE(info.density);
  EXPECT_EQ(info.density->unit, JfifUnit::DotsPerInch);
  EXPECT_EQ(info.density->x, dpi);
  EXPECT_EQ(info.density->y, dpi);
}

TEST_F(ImageImportTest, EmbedsEveryPictureAsJpegWithItsResolution) {
  const Bytes dpcm = EncodeJpeg(Picture(12, 9), 85, JfifDensity{JfifUnit::DotsPerCm, 28, 28});
  // Expected dpi per row: each bitmap gives the dpi of its pixels per metre. d.jpg's 28 dots per
  // cm becomes 28 × 2.54 = 71.12, written as 71. The JPEG with no JFIF header gets
  // kDefaultImageDpi.
  Start({
      Image(57, 3, Pic("a.bmp", Bmp(10, 7, 2835))),                        // folder 3 - 1
      Image(57, 1, Pic("b.bmp", Bmp(11, 5, 3780))),                        // 0: the first folder
      Image(57, Variant(), Pic("c.bmp", Bmp(9, 4, 11811))),                // null: the first folder
      Image(57, 0, ":ARCHIVIO:d.jpg"),                                     // alias form, dots per cm
      Image(57, 6, Pic("e.jpg", PlainJpeg(8, 8))),                          // no JFIF header
  });
  // Written after Start: the alias is resolved when the pass runs.
  Pic("d.jpg", dpcm);
  ImportPatientImages(f.ctx);

  const auto rows = Images();
  ASSERT_EQ(rows.size(), 5u);
  // Source folders 0, 1 and null go to the patient's first folder, 4; folders 3 and 6 become 2 and
  // 5.
  const int folders[] = {2, 4, 4, 4, 5};
  const int sizes[][2] = {{10, 7}, {11, 5}, {9, 4}, {12, 9}, {8, 8}};
  const std::uint16_t dpi[] = {72, 96, 300, 71, kDefaultImageDpi};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(At(rows[i], "CODICE_CLIENTE").AsInteger(), f.ctx.NewPatientCode);
    EXPECT_EQ(At(rows[i], "NUMERO_CARTELLA").AsInteger(), folders[i]);
    EXPECT_TRUE(At(rows[i], "EXTFILE").IsNull());
    EXPECT_EQ(At(rows[i], "ZONA").AsString(), "16");
    EXPECT_EQ(At(rows[i], "DESCRIZIONE").AsString(), "Foto intraorale");
    EXPECT_EQ(At(rows[i], "NOTE").AsString(), "prima");
    ExpectJpeg(At(rows[i], "GRAPHICS").AsBytes(), sizes[i][0], sizes[i][1], dpi[i]);
  }
  // A JPEG keeps its own bytes apart from the density: the numbers are converted, not relabelled.
  Bytes expected = dpcm;
  WriteJfifDensity(expected, 71, 71);
  EXPECT_EQ(At(rows[3], "GRAPHICS").AsBytes(), expected);
  EXPECT_TRUE(f.observer.rows.empty());
  EXPECT_TRUE(f.observer.columns.empty());
  EXPECT_EQ(f.ctx.counts.imagesImported, 5);
}

TEST_F(ImageImportTest, APictureThatCannotBeEmbeddedKeepsItsRowAndIsReported) {
  // A short header-only file named x.png. Together with the missing file, the unknown alias and
  // the JPEG cut to 60 bytes, it makes four rows that cannot be embedded.
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  Bytes broken = EncodeJpeg(Picture(8, 8), 90);
  broken.resize(60);
  Start({
      Image(57, 2, Pic("x.png", png)),
      Image(57, 2, (pictures.path() / "missing.jpg").string()),
      Image(57, 2, ":NESSUNO:y.jpg"),
      Image(57, 2, Pic("z.jpg", broken)),
      Image(57, 2, Pic("ok.bmp", Bmp(4, 4, 2835))),
  });
  ImportPatientImages(f.ctx);

  const auto rows = Images();
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // A picture that is not embedded keeps the source's own path in EXTFILE, alias form included.
    EXPECT_EQ(At(rows[i], "EXTFILE"), Variant(a.images[i][2].second.AsString()));  // the source's path
    EXPECT_TRUE(At(rows[i], "GRAPHICS").IsNull());
  }
  ExpectJpeg(At(rows[4], "GRAPHICS").AsBytes(), 4, 4, 72);
  ASSERT_EQ(f.observer.columns.size(), 4u);
  for (const auto& c : f.observer.columns) {
    EXPECT_EQ(c.table, "Immagini");
    EXPECT_EQ(c.column, "GRAPHICS");
    EXPECT_EQ(c.folder, "2");
  }
  // Reports come in row order: the missing file's says "non trovato", the unknown alias's says
  // "percorso reale".
  EXPECT_NE(f.observer.columns[1].reason.find("non trovato"), std::string::npos) << f.observer.columns[1].reason;
  EXPECT_NE(f.observer.columns[2].reason.find("percorso reale"), std::string::npos) << f.observer.columns[2].reason;
}

// A JPEG cut short decodes only by filling in its end: it is the best there is, so it is kept,
// and the report says it is not whole. A JPEG cut before its picture starts stays refused.
TEST_F(ImageImportTest, AJpegCutShortIsEmbeddedAndReportedAsTruncated) {
  const Bytes whole = EncodeJpeg(Picture(64, 48), 90);
  // The first 60% of the bytes; both asserts below make sure the cut is what InspectJpeg sees as
  // truncated.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 6 / 10));
  ASSERT_TRUE(InspectJpeg(cut).truncated);
  ASSERT_FALSE(InspectJpeg(whole).truncated);
  Start({Image(57, 2, Pic("cut.jpg", cut)), Image(57, 2, Pic("whole.jpg", whole))});
  ImportPatientImages(f.ctx);

  const auto rows = Images();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(At(rows[0], "EXTFILE").IsNull());
  const Bytes stored = At(rows[0], "GRAPHICS").AsBytes();
  ExpectJpeg(stored, 64, 48, kDefaultImageDpi);
  // The stored picture is still truncated: the pass keeps the cut data rather than refusing it.
  EXPECT_TRUE(InspectJpeg(stored).truncated);
  ExpectJpeg(At(rows[1], "GRAPHICS").AsBytes(), 64, 48, kDefaultImageDpi);
  EXPECT_TRUE(f.observer.columns.empty());
  // A damaged value goes to observer.damaged, not to the column reports, and is counted in
  // valuesDamaged while still counting as imported.
  ASSERT_EQ(f.observer.damaged.size(), 1u);
  EXPECT_EQ(f.observer.damaged[0].table, "Immagini");
  EXPECT_EQ(f.observer.damaged[0].column, "GRAPHICS");
  EXPECT_EQ(f.observer.damaged[0].folder, "2");
  EXPECT_NE(f.observer.damaged[0].reason.find("cut.jpg"), std::string::npos) << f.observer.damaged[0].reason;
  EXPECT_NE(f.observer.damaged[0].reason.find("troncata"), std::string::npos) << f.observer.damaged[0].reason;
  EXPECT_EQ(f.ctx.counts.valuesDamaged, 1);
  EXPECT_EQ(f.ctx.counts.imagesImported, 2);

  // The patient's photo column takes the same rule.
  ImportFixture g;
  SourceArchive s;
  s.patients = {{{"Codice Cliente", 5}, {"Cognome", "Neri"}, {"Foto", cut}}};
  g.WriteSource(s);
  g.StartPatient(5);
  // The patient's photo is stored byte for byte as cut.
  EXPECT_EQ(At(g.Rows("Anagrafica")[0], "FOTO").AsBytes(), cut);
  EXPECT_TRUE(g.observer.columns.empty());
  ASSERT_EQ(g.observer.damaged.size(), 1u);
  EXPECT_EQ(g.observer.damaged[0].column, "Foto");
  EXPECT_NE(g.observer.damaged[0].reason.find("troncata"), std::string::npos);
}

// A picture of another kind that can be decoded is stored as JPEG like the others.
TEST_F(ImageImportTest, APngIsEmbeddedAsJpeg) {
  const Bytes png = testkit::EncodePng(Picture(7, 5));
  ASSERT_FALSE(png.empty());
  Start({Image(57, 2, Pic("x.png", png))});
  ImportPatientImages(f.ctx);

  const auto rows = Images();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(At(rows[0], "EXTFILE").IsNull());
  ExpectJpeg(At(rows[0], "GRAPHICS").AsBytes(), 7, 5, kDefaultImageDpi);
  EXPECT_TRUE(f.observer.columns.empty());
}

TEST_F(ImageImportTest, ARowTheTargetRefusesIsReportedAndThePassGoesOn) {
  // A text "Data" that the target's timestamp cannot take.
  a.imageFields[5] = paradox::FieldDef{"Data", paradox::FieldType::Alpha, 20};
  ImageSettings("0", "", "0");
  Start({
      Image(57, 2, Pic("a.bmp", Bmp(4, 4, 2835)), {{"Data", "domani"}}),
      Image(57, 2, Pic("b.bmp", Bmp(5, 4, 2835))),
  });
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 1u);
  // Only the second row arrived: the 5 by 4 bitmap.
  ExpectJpeg(At(rows[0], "GRAPHICS").AsBytes(), 5, 4, 72);
  ASSERT_EQ(f.observer.rows.size(), 1u);
  EXPECT_EQ(f.observer.rows[0].table, "Immagini");
  // The row report names the file of the refused row.
  EXPECT_NE(f.observer.rows[0].reason.find("a.bmp"), std::string::npos);
}

TEST_F(ImageImportTest, LeavingFilesWhereTheyAreMovesOnlyTheRows) {
  ImageSettings("1", store.path().string(), "1");
  // leaveImageFiles wins over the copy settings, and nothing reaches the store.
  f.ctx.options.leaveImageFiles = true;
  Start({Image(57, 3, ":ARCHIVIO:a.bmp")});
  Pic("a.bmp", Bmp(4, 4, 2835));
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 1u);
  // EXTFILE keeps the alias form as the source wrote it.
  EXPECT_EQ(At(rows[0], "EXTFILE").AsString(), ":ARCHIVIO:a.bmp");
  EXPECT_TRUE(At(rows[0], "GRAPHICS").IsNull());
  EXPECT_TRUE(stdfs::is_empty(store.path()));
}

TEST_F(ImageImportTest, CopiesFilesUnderNewNamesWithoutOverwriting) {
  ImageSettings("1", store.path().string() + "/", "0");
  const Bytes bitmap = Bmp(6, 6, 3780);
  // The badge "..\..\x" becomes the name prefix "____x", as ImageFileName also checks, so the name
  // cannot climb out of its folder.
  Start({Image(57, 3, Pic("a.bmp", bitmap)), Image(57, 3, Pic("b.jpg", PlainJpeg(8, 8)))}, "..\\..\\x");
  FixedSeed seed(4000000000u);  // a negative seed: the number carries its minus sign
  // Replays the same generator. The seed cast to int32_t is 4000000000 - 4294967296 = -294967296.
  // Seed() read before each Random() gives the three successive numbers the pass uses for names.
  DelphiRandom draws(static_cast<std::int32_t>(4000000000u));
  const std::string first = std::to_string(draws.Seed());
  draws.Random();
  const std::string second = std::to_string(draws.Seed());
  draws.Random();
  const std::string third = std::to_string(draws.Seed());

  // A picture already lying under the first name stays untouched.
  const stdfs::path folder = store.path() / "D" / "De_Ann";
  // "De Luca" and "Anna" give the subfolders D and De_Ann, because NO_SOTTODIR is "0".
  const stdfs::path taken = folder / ("____x" + first + ".jpg");
  WriteBytes(taken, Bytes{1, 2, 3});
  ImportPatientImages(f.ctx);

  // A name already taken is skipped, not overwritten, so the two pictures take the second and
  // third numbers.
  EXPECT_EQ(ReadBytes(taken), (Bytes{1, 2, 3}));
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 2u);
  const stdfs::path a = folder / ("____x" + second + ".jpg"), b = folder / ("____x" + third + ".jpg");
  EXPECT_EQ(ReadBytes(a), bitmap);  // bytes unchanged, bitmap under a ".jpg" name
  EXPECT_EQ(ReadBytes(b), ReadBytes(pictures.path() / "b.jpg"));
  // EXTFILE is written with backslashes below the store path.
  EXPECT_EQ(At(rows[0], "EXTFILE").AsString(), store.path().string() + "\\D\\De_Ann\\____x" + second + ".jpg");
  EXPECT_EQ(At(rows[1], "EXTFILE").AsString(), store.path().string() + "\\D\\De_Ann\\____x" + third + ".jpg");
  EXPECT_TRUE(At(rows[0], "GRAPHICS").IsNull());
  // Committed as the driver commits: the files are no longer pending.
  f.IBTrPa.Commit();
  // The transaction goes first, then the copy list, as after a rollback.
  f.ctx.copiedPictures.Committed();
  // The three files are the one already there and the two copies; the journal no longer counts
  // among them.
  EXPECT_EQ(std::distance(stdfs::recursive_directory_iterator(store.path()), {}), 5);  // 2 folders, 3 files
  EXPECT_TRUE(f.observer.columns.empty());
}

// A row may name any file: copy mode copies pictures only. What is not a recognised picture, or
// not a regular file, keeps its row with the source's path and is reported; nothing is copied.
TEST_F(ImageImportTest, CopyModeCopiesPicturesOnly) {
  ImageSettings("1", store.path().string() + "/", "0");
  // A plain file that is not a picture.
  const stdfs::path secret = pictures.path() / "segreto";
  WriteBytes(secret, Bytes{'r', 'o', 'o', 't', ':', 'x', ':', '0', '\n'});
  // A folder with a picture's name, which is not a regular file.
  stdfs::create_directories(pictures.path() / "cartella.jpg");
  // A path through sub/.. to the same file; it is refused for what the file is, just like the
  // direct path.
  const std::string climbing = (pictures.path() / "sub" / ".." / "segreto").string();
  stdfs::create_directories(pictures.path() / "sub");
  const struct {
    std::string path;
    const char* says;
  } cases[] = {
      {secret.string(), "non è un'immagine riconosciuta"},
      {climbing, "non è un'immagine riconosciuta"},
      {Pic("testo.jpg", Bytes{'c', 'i', 'a', 'o'}), "non è un'immagine riconosciuta"},
      {Pic("vuota.bmp", Bytes{}), "non è un'immagine riconosciuta"},
      {(pictures.path() / "cartella.jpg").string(), "non è un file normale"},
      {"/dev/zero", "non è un file normale"},
  };
  std::vector<Row> rows;
  for (const auto& c : cases) rows.push_back(Image(57, 3, c.path));
  // The last row is the only one copied.
  rows.push_back(Image(57, 3, Pic("vera.png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0})));
  Start(rows);
  ImportPatientImages(f.ctx);

  const auto stored = Images();
  ASSERT_EQ(stored.size(), std::size(cases) + 1);
  ASSERT_EQ(f.observer.columns.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(At(stored[i], "EXTFILE").AsString(), cases[i].path);  // the row keeps the source's path
    // Each reason has the form "il file <path> <what is wrong>".
    EXPECT_NE(f.observer.columns[i].reason.find("il file " + cases[i].path + " " + cases[i].says), std::string::npos)
        << f.observer.columns[i].reason;
  }
  // Only the picture reached the image folder.
  std::vector<stdfs::path> copied;
  for (const auto& entry : stdfs::recursive_directory_iterator(store.path()))
    if (entry.is_regular_file() && entry.path().filename() != CopiedPictures::kJournalName) copied.push_back(entry.path());
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(ReadBytes(copied[0]), ReadBytes(pictures.path() / "vera.png"));
}

// A copied picture is as readable as the archive whose row names it, whatever the umask.
TEST_F(ImageImportTest, ACopiedPictureTakesTheArchivesPermissions) {
  ImageSettings("1", store.path().string() + "/", "0");
  const stdfs::path archive = ImportFixture::ArchivePath();
  const auto saved = stdfs::status(archive).permissions();
  // The archive gets owner read and write and group read; the copy must end up with exactly these
  // bits.
  stdfs::permissions(archive, stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  Start({Image(57, 3, Pic("a.bmp", Bmp(4, 4, 2835)))});
  ImportPatientImages(f.ctx);
  // Restored before any assertion can stop the test.
  stdfs::permissions(archive, saved);
  std::vector<stdfs::path> copied;
  for (const auto& entry : stdfs::recursive_directory_iterator(store.path()))
    if (entry.is_regular_file() && entry.path().filename() != CopiedPictures::kJournalName) copied.push_back(entry.path());
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_EQ(stdfs::status(copied[0]).permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

TEST_F(ImageImportTest, CopiesIntoTheArchiveFolderWhenNoFolderIsSet) {
  ImageSettings("1", "", "1");
  // A fixed seed makes the name predictable, though only its start is checked.
  FixedSeed seed(77);
  Start({Image(57, 3, Pic("a.bmp", Bmp(4, 4, 2835)))}, "BADGE 1");
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 1u);
  const std::string extfile = At(rows[0], "EXTFILE").AsString();
  // With no folder set, the store is the immagini folder beside the archive, and EXTFILE begins
  // "+\immagini\" followed by "BADGE 1" with its space made "_". substr(11) drops those 11 leading
  // characters to reach the file below that folder.
  EXPECT_EQ(extfile.rfind("+\\immagini\\BADGE_1", 0), 0u) << extfile;  // stored relative to the archive
  EXPECT_TRUE(stdfs::exists(stdfs::path(ImportFixture::ArchivePath()).parent_path() / "immagini" /
                            stdfs::path(extfile.substr(11))));
}

TEST_F(ImageImportTest, AFolderThatCannotBeMadeIsReported) {
  const stdfs::path blocker = store.path() / "file";
  WriteBytes(blocker, Bytes{0});
  // The folder would lie below a regular file, so it cannot be created.
  ImageSettings("1", (blocker / "sub").string(), "1");
  Start({Image(57, 3, Pic("a.bmp", Bmp(4, 4, 2835)))});
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 1u);
  // The row keeps the source path, and the report goes on EXTFILE.
  EXPECT_EQ(At(rows[0], "EXTFILE").AsString(), (pictures.path() / "a.bmp").string());
  ASSERT_EQ(f.observer.columns.size(), 1u);
  EXPECT_EQ(f.observer.columns[0].column, "EXTFILE");
  EXPECT_NE(f.observer.columns[0].reason.find("cartella"), std::string::npos);
}

// Files copied for a patient who is then rolled back go with the patient's rows; the journal
// that named them goes too.
TEST_F(ImageImportTest, FilesCopiedForAPatientRolledBackAreRemoved) {
  ImageSettings("1", store.path().string(), "1");
  const stdfs::path existing = store.path() / "altro.jpg";
  WriteBytes(existing, Bytes{9});
  Start({Image(57, 3, Pic("a.bmp", Bmp(4, 4, 2835))), Image(57, 3, Pic("b.jpg", PlainJpeg(8, 8)))});
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 2u);
  // Before rollback, each EXTFILE names a copy that exists.
  for (const auto& row : rows) EXPECT_TRUE(fs::FileExists(At(row, "EXTFILE").AsString())) << At(row, "EXTFILE").AsString();
  EXPECT_TRUE(stdfs::exists(store.path() / CopiedPictures::kJournalName));

  f.IBTrPa.Rollback();
  // Database first, then the copies, as the driver does.
  f.ctx.copiedPictures.RolledBack();
  for (const auto& row : rows) EXPECT_FALSE(fs::FileExists(At(row, "EXTFILE").AsString()));
  EXPECT_FALSE(stdfs::exists(store.path() / CopiedPictures::kJournalName));
  EXPECT_EQ(ReadBytes(existing), Bytes{9});  // a file that was there before is not the import's
}

// Settings that cannot be read cost no image row: each row keeps the source's path and says why.
TEST_F(ImageImportTest, SettingsThatCannotBeReadKeepEveryRowWithItsPath) {
  ib::TIBScript drop;
  drop.Database = &config.db;
  drop.Transaction = &config.tr;
  drop.Script = {"drop table IMP_IMMAGINI;"};
  drop.ExecuteScript();
  // The drop is committed so the pass finds the table gone.
  if (config.tr.Active()) config.tr.Commit();
  Start({Image(57, 3, Pic("a.bmp", Bmp(4, 4, 2835))), Image(57, 4, Pic("b.bmp", Bmp(4, 4, 2835)))});
  ImportPatientImages(f.ctx);
  const auto rows = Images();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(At(rows[0], "EXTFILE").AsString(), (pictures.path() / "a.bmp").string());
  EXPECT_EQ(At(rows[1], "EXTFILE").AsString(), (pictures.path() / "b.bmp").string());
  EXPECT_TRUE(f.observer.rows.empty());
  ASSERT_EQ(f.observer.columns.size(), 2u);
  for (const auto& c : f.observer.columns)
    EXPECT_NE(c.reason.find("IMP_IMMAGINI"), std::string::npos) << c.reason;
  // Rows kept with their path still count as imported.
  EXPECT_EQ(f.ctx.counts.imagesImported, 2);
}

// What a run that died between a copy and its commit left: the file a committed row names stays,
// the others go, and so does the journal.
TEST(CopiedPicturesTest, ANewRunRemovesTheFilesNoCommittedRowNames) {
  TestFolder store;
  const stdfs::path kept = store.path() / "k.jpg", orphan = store.path() / "o.jpg";
  WriteBytes(kept, Bytes{1});
  WriteBytes(orphan, Bytes{2});
  // Each journal line is a copied file's path, a tab and the stored form a row would hold. The
  // last line has no newline and is not read, as `asked` shows.
  std::ofstream(store.path() / CopiedPictures::kJournalName, std::ios::binary)
      << kept.string() << "\t+\\immagini\\k.jpg\n"
      << orphan.string() << "\t+\\immagini\\o.jpg\n"
      << (store.path() / "mai-copiato.jpg").string() << "\t+\\immagini\\m.jpg\n"
      << "riga tronc";
  std::vector<std::string> asked;
  // For each stored form, the callback says whether a committed row names it; only k.jpg's does.
  const auto recovered = CopiedPictures::Recover(store.path(), [&asked](const std::string& stored) {
    asked.push_back(stored);
    return stored == "+\\immagini\\k.jpg";
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"+\\immagini\\k.jpg", "+\\immagini\\o.jpg", "+\\immagini\\m.jpg"}));
  EXPECT_EQ(recovered.kept, 1);
  // removed is 2 though mai-copiato.jpg never existed: a missing file counts as removed and is not
  // listed in notRemoved.
  EXPECT_EQ(recovered.removed, 2);
  EXPECT_TRUE(recovered.notRemoved.empty());
  EXPECT_TRUE(stdfs::exists(kept));
  EXPECT_FALSE(stdfs::exists(orphan));
  EXPECT_FALSE(stdfs::exists(store.path() / CopiedPictures::kJournalName));
  // The journal is gone, so a second recovery removes nothing.
  EXPECT_EQ(CopiedPictures::Recover(store.path(), [](const std::string&) { return false; }).removed, 0);
}

// A patient undone inside a group of patients takes only the files copied for it: those of the
// patients before it stay pending, named in the journal, until the group is committed.
TEST(CopiedPicturesTest, RollingBackToAMarkRemovesOnlyTheFilesCopiedSince) {
  TestFolder store;
  const stdfs::path source = store.path() / "sorgente.jpg";
  WriteBytes(source, Bytes{7, 7});
  const stdfs::path first = store.path() / "a.jpg", second = store.path() / "b.jpg", third = store.path() / "c.jpg";
  CopiedPictures copied;
  ASSERT_TRUE(copied.Copy(source.string(), store.path().string(), first.string(), "+\\a.jpg"));
  // The mark is taken after the first copy, so rolling back to it undoes only the copies made
  // later.
  const std::size_t mark = copied.Mark();
  ASSERT_TRUE(copied.Copy(source.string(), store.path().string(), second.string(), "+\\b.jpg"));
  ASSERT_TRUE(copied.Copy(source.string(), store.path().string(), third.string(), "+\\c.jpg"));

  copied.RolledBack(mark);
  EXPECT_TRUE(stdfs::exists(first));
  EXPECT_FALSE(stdfs::exists(second));
  EXPECT_FALSE(stdfs::exists(third));
  // The journal is rewritten to name only the copy still pending.
  EXPECT_EQ(testkit::ReadFile(store.path() / CopiedPictures::kJournalName), first.string() + "\t+\\a.jpg\n");

  // Commit keeps the file and deletes the journal.
  copied.Committed();
  EXPECT_TRUE(stdfs::exists(first));
  EXPECT_FALSE(stdfs::exists(store.path() / CopiedPictures::kJournalName));
}

TEST_F(ImageImportTest, AFailingPassIsReported) {
  Start({Image(57, 3, "x.bmp")});
  // A select on a table that does not exist fails the whole pass; the failure comes back as one
  // row report saying "interrotta".
  f.IBImg.SelectSQL = {"select * from NESSUNA_TABELLA"};
  ImportPatientImages(f.ctx);
  ASSERT_EQ(f.observer.rows.size(), 1u);
  EXPECT_NE(f.observer.rows[0].reason.find("interrotta"), std::string::npos);
}

TEST_F(ImageImportTest, ThePatientPhotoBecomesJpegWhenItIsABitmap) {
  const Bytes jpeg = EncodeJpeg(Picture(6, 6), 80);
  const Bytes photos[] = {Bmp(10, 8, 3780), jpeg, Bytes{'n', 'o', 'p', 'e'}};
  for (const Bytes& photo : photos) {
    ImportFixture g;
    SourceArchive s;
    s.patients = {{{"Codice Cliente", 5}, {"Cognome", "Neri"}, {"Foto", photo}}};
    g.WriteSource(s);
    g.StartPatient(5);
    const Variant stored = At(g.Rows("Anagrafica")[0], "FOTO");
    // The photos are told apart by their address in the array.
    if (&photo == &photos[0]) {
      // A bitmap becomes a JPEG at 96 dpi, from its 3780 pixels per metre.
      ExpectJpeg(stored.AsBytes(), 10, 8, 96);
    } else if (&photo == &photos[1]) {
      // A JPEG is kept byte for byte.
      EXPECT_EQ(stored.AsBytes(), jpeg);
    } else {
      // Bytes that are no picture leave FOTO null, with one column report.
      EXPECT_TRUE(stored.IsNull());
      ASSERT_EQ(g.observer.columns.size(), 1u);
      EXPECT_EQ(g.observer.columns[0].column, "Foto");
    }
  }
}

TEST(ImageFileName, FollowsTheSettingsAndStaysInItsFolder) {
  struct Case {
    ImageSettings settings;
    std::string connection, surname, name, badge;
    std::int32_t number;
    std::string expected;
  };
  // An empty folder places images in an immagini folder beside the connection's file, and a "srv:"
  // prefix turns into a share path starting \\srv\C. A badge replaces the name prefix, and the
  // number follows as is, -42 included. NO_SOTTODIR "0" adds the first letter and the prefix as
  // folders.
  const Case cases[] = {
      {{"1", "", "0"}, "C:\\Dati\\pazienti.fdb", "De Luca", "Anna", "", 123, "C:\\Dati\\immagini\\D\\De_Ann\\De_Ann123.jpg"},
      {{"1", "", "0"}, "srv:C:\\Dati\\pazienti.fdb", "De Luca", "Anna", "", 5, "\\\\srv\\C\\Dati\\immagini\\D\\De_Ann\\De_Ann5.jpg"},
      {{"1", "D:\\Foto\\", "1"}, "C:\\Dati\\pazienti.fdb", "Rossi", "Mario", "RAMSOR12", -42, "D:\\Foto\\RAMSOR12-42.jpg"},
      {{"1", "D:\\Foto", "0"}, "x.fdb", "Li", "", "AB CD", 7, "D:\\Foto\\L\\Li\\AB_CD7.jpg"},
      {{"1", "D:\\Foto", "1"}, "x.fdb", "Rossi", "Mario", "..\\..\\x", 1, "D:\\Foto\\____x1.jpg"},
      {{"1", "D:\\Foto", "0"}, "x.fdb", "..", "/a", "C:x*?<>|\"", 1, "D:\\Foto\\_\\__a\\C_x______1.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(ImageFilePath(ImageFolder(c.settings, c.connection), c.settings.NoSubFolders(),
                            ImageNamePrefix(c.surname, c.name), c.badge, c.number),
              c.expected);
  }
  // An empty part becomes "_", and a trailing dot becomes "_". A device name such as Nul or com1
  // gets "_" after it, even before an extension. Accented letters stay.
  EXPECT_EQ(SafeFileNamePart(""), "_");
  EXPECT_EQ(SafeFileNamePart("a."), "a_");
  EXPECT_EQ(SafeFileNamePart("Nicolò"), "Nicolò");
  EXPECT_EQ(SafeFileNamePart("Nul"), "Nul_");
  EXPECT_EQ(SafeFileNamePart("com1.jpg"), "com1_.jpg");
  EXPECT_EQ(SafeFileNamePart("Conti"), "Conti");
  // "Nulli" gives the prefix "Nul", which becomes "Nul_" both as folder and as file name.
  EXPECT_EQ(ImageFilePath("D:\\Foto", false, ImageNamePrefix("Nulli", ""), "", 3), "D:\\Foto\\N\\Nul_\\Nul_3.jpg");
  // The prefix counts characters, not bytes: three from each part, "Dì " and "Àng", with the space
  // made "_".
  EXPECT_EQ(ImageNamePrefix("Dì Lò", "Àngela"), "Dì_Àng");
}

TEST(ImageFiles, ReadJfifDensityGivesDotsPerInch) {
  TestFolder folder;
  const std::pair<Bytes, std::optional<std::uint16_t>> cases[] = {
      {EncodeJpeg(Picture(4, 4), 90, JfifDensity{JfifUnit::DotsPerInch, 300, 300}), 300},
      {EncodeJpeg(Picture(4, 4), 90, JfifDensity{JfifUnit::DotsPerCm, 118, 118}), 300},
      {EncodeJpeg(Picture(4, 4), 90), std::nullopt},  // unit 0: an aspect ratio only
      {PlainJpeg(4, 4), std::nullopt},
  };
  int n = 0;
  for (const auto& [data, dpi] : cases) {
    const stdfs::path file = folder.path() / (std::to_string(n++) + ".jpg");
    WriteBytes(file, data);
    const auto read = ReadJfifDensity(file.string());
    ASSERT_EQ(read.has_value(), dpi.has_value());
    if (dpi) {
      EXPECT_EQ(read->x, *dpi);
    }
  }
  // A file that does not exist gives no value.
  EXPECT_FALSE(ReadJfifDensity((folder.path() / "none.jpg").string()));
}

// The whole job, as the headless command and the window run it: a source picture stored as
// "+\..." lies below the folder of the archive being imported into.
TEST(ImageImportJob, PicturesStoredRelativeToTheArchiveAreFound) {
  TestFolder program, imaging;
  // The installation holds the target archive at database/pazienti.fdb, so "+\immagini\x.bmp"
  // resolves to database/immagini/x.bmp.
  testkit::MakeInstallation(program.path());
  WriteBytes(program.path() / "database" / "immagini" / "x.bmp", Bmp(6, 4, 3780));
  SourceArchive a;
  a.patients = {{{"Codice Cliente", 57}, {"Cognome", "De Luca"}, {"Nome", "Anna"}}};
  a.folders = {{{"Codice Cliente", 57}, {"Numero Cartella", 1}}};
  a.images = {Image(57, 1, "+\\immagini\\x.bmp")};
  ImportFixture source;
  source.WriteSource(a);

  ImportRequest request;

  request.options.importImages = true;
  request.programFolder = program.path();
  request.sourceFile = (source.SourceFolder() / "pazienti.db").string();
  request.options.imagingFolder = imaging.path().string();
  request.reportFolder = program.path() / "report";
  const PatientImportOutcome outcome = RunPatientImportJob(request, nullptr);
  EXPECT_EQ(outcome.counts.patientsImported, 1);
  EXPECT_EQ(outcome.counts.imagesImported, 1);

  TargetDatabase archive(program.path() / "database" / "pazienti.fdb");
  const auto rows = archive.Rows("select GRAPHICS from IMMAGINI");
  ASSERT_EQ(rows.size(), 1u);
  // The embedded picture keeps the bitmap's 6 by 4 size.
  const JpegInfo info = InspectJpeg(rows[0].at("GRAPHICS").AsBytes());
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(info.height, 4);
}

TEST(ImageFiles, BiolifeBitmapsBecomeJpegsOfTheSameSize) {
  // Reads a sample Paradox table of 28 records whose field 7 holds 8-bit bitmaps; the test is
  // skipped when the samples are absent.
  const stdfs::path sample = stdfs::path(MOLVERA_SAMPLES_DIR) / "biolife.db";
  if (!stdfs::exists(sample)) GTEST_SKIP() << "samples folder missing";
  const auto table = paradox::TableFile::Open(sample);
  TestFolder folder;
  ASSERT_EQ(table->recordCount(), 28u);
  for (std::size_t r = 0; r < table->recordCount(); ++r) {
    SCOPED_TRACE(r);
    const Bytes bitmap = table->Value(r, 7).bytes();
    const Bitmap decoded = DecodeBitmap(bitmap);
    EXPECT_EQ(decoded.bitsPerPixel, 8);
    const stdfs::path file = folder.path() / "fish.bmp";
    WriteBytes(file, bitmap);
    // Read through a file, the bitmap becomes a baseline three-component JPEG of the same size.
    const Bytes fromFile = LoadImageAsJpeg(file.string());
    const JpegInfo info = InspectJpeg(fromFile);
    EXPECT_EQ(info.width, decoded.image.width);
    EXPECT_EQ(info.height, decoded.image.height);
    EXPECT_FALSE(info.progressive);
    EXPECT_EQ(info.components, 3);
    // The expected density is the bitmap's own resolution when it has one, otherwise
    // kDefaultImageDpi.
    const std::uint16_t dpi = BitmapResolution(decoded) > 0 ? BitmapResolution(decoded) : kDefaultImageDpi;
    ASSERT_TRUE(info.density);
    EXPECT_EQ(info.density->x, dpi);
    // Converting the bytes in memory for the column keeps the size too.
    const JpegInfo column = InspectJpeg(PictureForColumn(bitmap));
    EXPECT_EQ(column.width, decoded.image.width);
    EXPECT_EQ(column.height, decoded.image.height);
  }
}

}  // namespace
}  // namespace molvera
