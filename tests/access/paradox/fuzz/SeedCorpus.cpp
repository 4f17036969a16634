// Writes the fuzz seed corpus: tables made by TableWriter (every type, blobs of every kind,
// several blocks, each version) and the sample tables when they are present.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "FuzzInput.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"

namespace {

using namespace molvera;
using namespace molvera::paradox;

Bytes ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Emit(const std::filesystem::path& out, const std::string& name, const std::filesystem::path& db,
          const std::filesystem::path& mb) {
  const Bytes bytes = fuzz::Pack(ReadAll(db), std::filesystem::exists(mb) ? ReadAll(mb) : Bytes{});
  std::ofstream f(out / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s CARTELLA\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const auto work = out / ".work";
  std::filesystem::create_directories(work);
  const auto db = work / "s.db", mb = work / "s.mb";

  const std::vector<FieldDef> all = {
      {"A", FieldType::Alpha, 12},  {"D", FieldType::Date, 4},       {"S", FieldType::Short, 2},
      {"L", FieldType::Long, 4},    {"C", FieldType::Currency, 8},   {"N", FieldType::Number, 8},
      {"B", FieldType::Logical, 1}, {"M", FieldType::Memo, 14},      {"X", FieldType::Binary, 10},
      {"F", FieldType::FmtMemo, 10}, {"O", FieldType::OLE, 10},      {"G", FieldType::Graphic, 10},
      {"T", FieldType::Time, 4},    {"TS", FieldType::Timestamp, 8}, {"I", FieldType::AutoInc, 4},
      {"P", FieldType::BCD, 2},     {"Y", FieldType::Bytes, 3}};
  for (int version : {50, 70}) {
    for (int rows : {1, 3, 12}) {
      {
        TableWriter w(db, all, [&] { WriterOptions o; o.version = version; o.codePage = rows == 3 ? 437 : 1252; return o; }());
        for (int i = 0; i < rows; ++i) {
          if (i % 3 == 2) {
            w.Append(std::vector<Variant>(all.size()));
            continue;
          }
          w.Append({"riga " + std::to_string(i), EncodeDate(2000, 1, 1 + i % 28), i, i * 1000, i * 1.25, -i * 0.5,
                    i % 2 == 0, std::string(static_cast<std::size_t>(i * 397 % 2600), 'm'),
                    Bytes(static_cast<std::size_t>(i * 53 % 500), 7), "f", Bytes(20, 1),
                    Bytes(static_cast<std::size_t>(1 + i * 11 % 100), 'g'), EncodeTime(i % 24, 0, 0),
                    EncodeDateTime({2001, 2, 3, 4, 5, 6, 7}), i + 1, Currency::FromUnits(i * 12345),
                    Bytes{1, 2, 3}});
        }
        w.Close();
      }
      Emit(out, "writer-v" + std::to_string(version) + "-" + std::to_string(rows), db, mb);
    }
  }
  for (int version : {30, 40}) {
    std::filesystem::remove(mb);
    {
      std::vector<FieldDef> fields = {{"A", FieldType::Alpha, 200}, {"N", FieldType::Number, 8}};
      if (version == 40) fields.push_back({"M", FieldType::Memo, 30});
      WriterOptions o;
      o.version = version;
      TableWriter w(db, fields, o);
      for (int i = 0; i < 50; ++i) {
        std::vector<Variant> row = {"testo " + std::to_string(i), i * 0.1};
        if (version == 40) row.push_back(std::string(static_cast<std::size_t>(i * 97), 'x'));
        w.Append(row);
      }
      w.Close();
    }
    Emit(out, "writer-v" + std::to_string(version), db, mb);
  }
  const std::filesystem::path samples = MOLVERA_SAMPLES_DIR;
  if (std::filesystem::exists(samples / "TypSammlung.DB")) {
    Emit(out, "sample-typsammlung", samples / "TypSammlung.DB", samples / "TypSammlung.MB");
  }
  std::filesystem::remove_all(work);
  return 0;
}
