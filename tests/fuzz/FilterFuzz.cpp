// The filter parser on arbitrary text, and each filter it accepts bound to a small table and
// evaluated on every row: a filter, SqlError or (binding) Error, nothing else.
#include <string>

#include "FuzzFiles.h"
#include "access/paradox/FilterExpression.h"
#include "access/paradox/TableWriter.h"
#include "platform/DateTime.h"

namespace {

std::shared_ptr<const molvera::paradox::TableFile> Patients() {
  using namespace molvera;
  using namespace molvera::paradox;
  static const auto table = [] {
    const auto file = fuzz::ScratchFolder() / "pazienti.db";
    TableWriter w(file, {{"Codice Cliente", FieldType::Long}, {"Cognome", FieldType::Alpha, 20},
                         {"Saldo", FieldType::Currency}, {"Nato il", FieldType::Date}, {"Attivo", FieldType::Logical},
                         {"Peso", FieldType::Number}});
    w.Append({1, "Rossi", 12.5, EncodeDate(1970, 5, 1), true, 70.5});
    w.Append({-2, "Bianchi", -3.25, Variant(), false, Variant()});
    w.Append({Variant(), Variant(), Variant(), EncodeDate(2001, 1, 31), Variant(), 0.0});
    w.Close();
    return TableFile::Open(file);
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace molvera;
  using namespace molvera::paradox;
  const auto table = Patients();
  try {
    FilterExpression filter = FilterExpression::Parse(std::string(reinterpret_cast<const char*>(data), size));
    filter.Bind(*table, "pazienti.db");
    for (std::size_t r = 0; r < table->recordCount(); ++r) filter.Matches(*table, r);
  } catch (const Error&) {
  }
  return 0;
}
