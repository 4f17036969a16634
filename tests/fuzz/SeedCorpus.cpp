// Writes the seed corpus of every fuzz target, one folder each under the folder given, from the
// fixtures the tests make: tables of our writer, the bitmap layouts of the bitmap tests, pictures
// of our encoders and the sample generator, settings and registry files, and the statements and
// filter that the source datasets run.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "ParadoxInput.h"
#include "access/paradox/TableLayout.h"
#include "access/paradox/TableWriter.h"
#include "import/source/SourceDataSets.h"
#include "platform/Bitmap.h"
#include "platform/DateTime.h"
#include "platform/Jpeg.h"
#include "tests/platform/BmpBuilder.h"
#include "tests/platform/RegistryFiles.h"
#include "tests/support/Files.h"
#include "tests/support/Png.h"
#include "tools/SamplePictures.h"
#include "tools/SampleRandom.h"

namespace {

using namespace molvera;
using namespace molvera::paradox;

void Save(const std::filesystem::path& file, const Bytes& bytes) {
  // The file is opened in binary mode, so the bytes are written as they are; an existing seed of
  // the same name is overwritten.
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SaveText(const std::filesystem::path& file, const std::string& text) { Save(file, Bytes(text.begin(), text.end())); }

void Emit(const std::filesystem::path& out, const std::string& name, const std::filesystem::path& db,
          const std::filesystem::path& mb) {
  // A missing .mb is packed as an empty blob part, so tables without blobs still give a valid
  // input with the 4-byte length prefix.
  Save(out / name, fuzz::Pack(testkit::ReadBytes(db), std::filesystem::exists(mb) ? testkit::ReadBytes(mb) : Bytes{}));
}

// Tables made by TableWriter (every type, blobs of every kind, several blocks, each version), a
// damaged one, and the sample tables when they are present.
void ParadoxSeeds(const std::filesystem::path& out, const std::filesystem::path& work) {
  // Every writer below reuses these two paths, and each seed is packed before the next writer
  // replaces them.
  const auto db = work / "s.db", mb = work / "s.mb";

  const std::vector<FieldDef> all = {
      {"A", FieldType::Alpha, 12},  {"D", FieldType::Date, 4},       {"S", FieldType::Short, 2},
      {"L", FieldType::Long, 4},    {"C", FieldType::Currency, 8},   {"N", FieldType::Number, 8},
      {"B", FieldType::Logical, 1}, {"M", FieldType::Memo, 14},      {"X", FieldType::Binary, 10},
      {"F", FieldType::FmtMemo, 10}, {"O", FieldType::OLE, 10},      {"G", FieldType::Graphic, 10},
      {"T", FieldType::Time, 4},    {"TS", FieldType::Timestamp, 8}, {"I", FieldType::AutoInc, 4},
      {"P", FieldType::BCD, 2},     {"Y", FieldType::Bytes, 3}};
  // Two versions times three row counts give six seeds. Code page 437 is used only in the tables
  // of 3 rows.
  for (int version : {50, 70}) {
    for (int rows : {1, 3, 12}) {
      {
        TableWriter w(db, all, [&] { WriterOptions o; o.version = version; o.codePage = rows == 3 ? 437 : 1252; return o; }());
        for (int i = 0; i < rows; ++i) {
          // Rows 2, 5, 8 and 11 are appended with every field null. A table of 12 rows has four
          // such rows, a table of 1 row has none.
          if (i % 3 == 2) {
            w.Append(std::vector<Variant>(all.size()));
            continue;
          }
          // Blob and memo sizes vary with i so that records take different sizes. For example, the
          // memo is 397 characters for i = 1 and 2779 % 2600 = 179 for i = 7.
          w.Append({"riga " + std::to_string(i), EncodeDate(2000, 1, 1 + i % 28), i, i * 1000, i * 1.25, -i * 0.5,
                    i % 2 == 0, std::string(static_cast<std::size_t>(i * 397 % 2600), 'm'),
                    Bytes(static_cast<std::size_t>(i * 53 % 500), 7), "f", Bytes(20, 1),
                    Bytes(static_cast<std::size_t>(1 + i * 11 % 100), 'g'), EncodeTime(i % 24, 0, 0),
                    EncodeDateTime({2001, 2, 3, 4, 5, 6, 7}), i + 1, Currency::FromUnits(i * 12345),
                    Bytes{1, 2, 3}});
        }
        // The writer is closed inside the inner block, before Emit reads the files back.
        w.Close();
      }
      Emit(out, "writer-v" + std::to_string(version) + "-" + std::to_string(rows), db, mb);
    }
  }
  for (int version : {30, 40}) {
    // Stale .mb bytes from the earlier loop are removed first, so the version 30 table, which has
    // no memo, is packed without them.
    std::filesystem::remove(mb);
    {
      std::vector<FieldDef> fields = {{"A", FieldType::Alpha, 200}, {"N", FieldType::Number, 8}};
      if (version == 40) fields.push_back({"M", FieldType::Memo, 30});
      WriterOptions o;
      o.version = version;
      TableWriter w(db, fields, o);
      for (int i = 0; i < 50; ++i) {
        std::vector<Variant> row = {"testo " + std::to_string(i), i * 0.1};
        // Memo lengths grow as i * 97, up to 4753 characters for i = 49.
        if (version == 40) row.push_back(std::string(static_cast<std::size_t>(i * 97), 'x'));
        w.Append(row);
      }
      w.Close();
    }
    Emit(out, "writer-v" + std::to_string(version), db, mb);
  }
  {
    // The chain cut after its first block: read as far as it goes.
    std::filesystem::remove(mb);
    {
      // Forty rows with a 250-character field make the table span more than one block, which the
      // cut below needs.
      TableWriter w(db, {{"N", FieldType::Long, 4}, {"Nome", FieldType::Alpha, 250}});
      for (int i = 0; i < 40; ++i) w.Append({std::int64_t{i}, "nome " + std::to_string(i)});
      w.Close();
    }
    Bytes bytes = testkit::ReadBytes(db);
    // The header size is read as two little-endian bytes. The first data block starts right after
    // the header, and clearing its next-block field ends the chain there.
    const std::size_t headerSize = bytes[layout::kHeaderSize] | bytes[layout::kHeaderSize + 1] << 8;
    bytes[headerSize + layout::kNextBlock] = bytes[headerSize + layout::kNextBlock + 1] = 0;
    Save(out / "damaged-chain", fuzz::Pack(bytes, {}));
  }
  const std::filesystem::path samples = MOLVERA_SAMPLES_DIR;
  // The presence of TypSammlung.DB alone decides whether both sample tables are emitted.
  if (std::filesystem::exists(samples / "TypSammlung.DB")) {
    Emit(out, "sample-typsammlung", samples / "TypSammlung.DB", samples / "TypSammlung.MB");
    Emit(out, "sample-biolife", samples / "biolife.db", samples / "biolife.mb");
  }
}

// A synthetic photo from the sample generator, as the picture encoders take it.
RgbImage Photo(int width, int height) {
  // The seed comes from the size, so the same dimensions always give the same picture; 7×5 gives
  // seed 7005.
  tools::SampleRandom random(static_cast<std::uint32_t>(width * 1000 + height));
  return tools::DrawToothPicture(random, width, height, false);
}

void BitmapSeeds(const std::filesystem::path& out) {
  int n = 0;
  // The layouts are numbered from 1 in the order BitmapLayouts returns them.
  for (const auto& layout : testkit::BitmapLayouts()) Save(out / ("layout-" + std::to_string(++n)), layout.make().Build());
  Save(out / "encoded-24", EncodeBitmap(Photo(7, 5), 2835, 2835));
}

// Pictures of every kind the import recognises, whole and cut short.
void PictureSeeds(const std::filesystem::path& out) {
  tools::SampleRandom random(7);
  const RgbImage photo = tools::DrawToothPicture(random, 24, 16, false);
  const RgbImage radiograph = tools::DrawToothPicture(random, 16, 24, true);
  const Bytes jpeg = tools::EncodeJpeg(photo, 80, tools::JfifMarker::DotsPerCm, 28, 28);
  // The graphic-column seed is a fixed 8-byte prefix followed by the 8-bit bitmap.
  Bytes graphic = {1, 0, 0, 1, 0, 0, 0, 0};
  const Bytes bmp8 = tools::EncodeBmp8(radiograph, 3780);
  graphic.insert(graphic.end(), bmp8.begin(), bmp8.end());
  const std::map<std::string, Bytes> pictures = {
      {"bmp24", tools::EncodeBmp24(photo, 2835)},
      {"bmp8", bmp8},
      {"graphic-column", graphic},
      {"jpeg", jpeg},
      {"jpeg-cut", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 6 / 10))},
      {"jpeg-progressive-free", tools::EncodeJpeg(radiograph, 60, tools::JfifMarker::None, 0, 0)},
      {"png", testkit::EncodePng(Photo(9, 6))},
      {"gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, ',', 0, 0, 0, 0,
                    1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'}},
      {"metafile", Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"icon", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 22, 0, 0, 0}},
  };
  // Each seed file is named after its key in the map.
  for (const auto& [name, bytes] : pictures) Save(out / name, bytes);
}

// JPEGs with a JFIF header in each unit, without one, with Exif before the frame, and with RGB components.
void JfifSeeds(const std::filesystem::path& out) {
  tools::SampleRandom random(11);
  const RgbImage photo = tools::DrawToothPicture(random, 16, 12, false);
  Save(out / "dots-per-inch", tools::EncodeJpeg(photo, 70, tools::JfifMarker::DotsPerInch, 300, 300));
  Save(out / "dots-per-cm", tools::EncodeJpeg(photo, 70, tools::JfifMarker::DotsPerCm, 28, 40));
  const Bytes plain = tools::EncodeJpeg(photo, 70, tools::JfifMarker::None, 0, 0);
  Save(out / "no-jfif", plain);
  // The copy keeps the first two bytes of the plain JPEG, then adds an APP1 segment, then appends
  // the rest. The segment length counts its own two bytes, so 18 bytes of payload give a length of
  // 20.
  Bytes exif(plain.begin(), plain.begin() + 2);
  const std::string payload = std::string("Exif\0\0", 6) + "II*\0" + std::string(8, '\0');
  exif.insert(exif.end(), {0xFF, 0xE1, 0, static_cast<std::uint8_t>(payload.size() + 2)});
  exif.insert(exif.end(), payload.begin(), payload.end());
  exif.insert(exif.end(), plain.begin() + 2, plain.end());
  Save(out / "exif", exif);
  // This seed uses the platform encoder, which takes a density, here the aspect-ratio unit.
  Save(out / "aspect-ratio", EncodeJpeg(Photo(8, 8), 90, JfifDensity{JfifUnit::AspectRatio, 1, 1}));
}

void IniSeeds(const std::filesystem::path& out) {
  // Settings text with CRLF line ends, a comment line and an empty value.
  SaveText(out / "config", "[Database]\r\nFILEDB=C:\\Molvera\\database\\\r\nServer = localhost\r\n; nota\r\n"
                           "[Archivi]\r\n1=Archivio principale\r\n2=\r\n");
  // Key 1 appears twice, one value is quoted with a space inside, and one value contains a second
  // '='.
  SaveText(out / "agenda", "[Agende]\n1=\"c:\\studio\\ag uno.db\"\n2=c:\\studio\\due.db\n1=doppia\nchiave=a=b\n");
  // The text starts with the UTF-8 byte-order mark. It also has a line without '=', a section name
  // padded with spaces, and a byte above ASCII.
  SaveText(out / "alias", "\xEF\xBB\xBF[Alias]\n:ARCHIVIO:=D:\\Immagini\\\n[Vuota]\nsenza uguale\n  [ Spazi ]  \nx = Citt\xE0\n");
}

void RegistrySeeds(const std::filesystem::path& out) {
  // The first line is the key path and the second the value name, with the registry text after
  // them, as the registry target splits its input.
  SaveText(out / "system", std::string("Software\\Ortens Software\\QDesk\\Settings\nPath\n") + testkit::kSystemReg);
  // A key in lower case with a leading backslash, and a value name holding a backslash and quotes.
  SaveText(out / "system-escapes", std::string("\\software\\ortens software\\QDesk\\Settings\nVa\\lore \"strano\"\n") +
                                       testkit::kSystemReg);
  SaveText(out / "user", std::string("Software\\Ortens Software\\Pixora 32 ++\ninstall\n") + testkit::kUserReg);
}

// The statements the source datasets run, as binding them to a patient table writes them.
void SqlSeeds(const std::filesystem::path& out, const std::filesystem::path& work) {
  using paradox::FieldType;
  // BindSourceDataSets is given a patient table in the work folder and another under "immagini".
  // Both are written empty, since only their fields are needed to write the statements.
  std::filesystem::create_directories(work / "immagini");
  for (const auto& table : {work / "pazienti.db", work / "immagini" / "pazienti.db"}) {
    paradox::TableWriter w(table, {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 20}});
    w.Close();
  }
  SourceDataSets source;
  BindSourceDataSets(source, (work / "pazienti.db").string(), 1);
  const paradox::TQuery* queries[] = {&source.QueryCart, &source.QueryClin, &source.QueryCont,
                                       &source.QueryContForn, &source.QueryImg, &source.QueryContMov};
  int n = 0;
  // The six statements are saved in this order as source-1 to source-6.
  for (const paradox::TQuery* q : queries) SaveText(out / ("source-" + std::to_string(++n)), q->SQLText());
  // Hand-written statements with a quoted file name holding an apostrophe, a quoted column,
  // doubled quotes and a negative number.
  SaveText(out / "quoted-name", "select * from 'dell'orto.db' as d where d.'Totale' >= -12.50 order by Data desc;");
  SaveText(out / "double-quoted", "SELECT * FROM \"listino.db\" WHERE Codice <> 'A''B' ORDER BY Codice, \"Prezzo\" ASC");
}

void FilterSeeds(const std::filesystem::path& out) {
  // kPatientFilter is saved as written.
  SaveText(out / "patients", kPatientFilter);
  SaveText(out / "negative", "[Codice Cliente] < 0");
  SaveText(out / "nested", "([Cognome] = 'Rossi' or [Saldo] >= 12.5) and (0 < [Peso] or [Codice Cliente] = -2)");
  // The filter touches a date, a logical, an alpha containing a doubled quote, and a currency
  // value.
  SaveText(out / "every-type", "[Nato il] > 3 and [Attivo] = 1 and [Cognome] <> 'D''Amico' and [Saldo] <= -3.25");
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the output folder, is accepted; anything else prints the usage and exits
  // with 2.
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s CARTELLA\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const auto work = out / ".work";
  // Each key names a seed folder. The paradox and sql targets also get a scratch folder under
  // .work, bound by the lambda.
  const std::map<std::string, std::function<void(const std::filesystem::path&)>> targets = {
      {"paradox", [&](const std::filesystem::path& dir) { ParadoxSeeds(dir, work); }},
      {"bitmap", BitmapSeeds},
      {"picture", PictureSeeds},
      {"jfif", JfifSeeds},
      {"ini", IniSeeds},
      {"registry", RegistrySeeds},
      {"sql", [&](const std::filesystem::path& dir) { SqlSeeds(dir, work / "sql"); }},
      {"filter", FilterSeeds},
  };
  for (const auto& [name, write] : targets) {
    std::filesystem::create_directories(out / name);
    // The work folder is made again before each target, so it exists whichever target runs.
    std::filesystem::create_directories(work);
    write(out / name);
  }
  // The work folder is removed at the end, so only the target folders are left under the output.
  std::filesystem::remove_all(work);
  return 0;
}
