// The verb "ispeziona": a Paradox table as CSV (RFC 4180 quoting, UTF-8, one line per record
// ending with a line feed): a header line with the column names, nulls as empty cells, blob
// and byte values as "<blob N bytes>". A damaged table is shown as far as its blocks go, with a
// warning on the error stream and its own exit code; a value that cannot be read ends the output
// after the last whole line, with an error naming the row and the column.

#include <filesystem>
#include <ostream>
#include <string>

#include "access/paradox/Table.h"
#include "app/VerbOptions.h"
#include "app/Verbs.h"
#include "platform/CodePage.h"
#include "platform/Error.h"

namespace molvera::app {
namespace {

void AppendCell(std::string& line, const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    line += text;
    return;
  }
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

std::string CellText(const paradox::TField& field) {
  if (field.IsNull()) return {};
  const Variant value = field.AsVariant();
  if (value.kind() == Variant::Kind::Bytes) return "<blob " + std::to_string(value.bytes().size()) + " bytes>";
  return field.AsString();
}

}  // namespace

int RunIspeziona(const VerbArguments& arguments, std::ostream& out, std::ostream& err) {
  VerbOptions parsed;
  if (!parsed.Parse(arguments, {{"--codepage"}, {}, 1, {{"--codepage", "Manca il numero della code page dopo --codepage"}}}))
    return UsageError(err, parsed.problem, "ispeziona");
  if (parsed.Words().empty()) return UsageError(err, "Manca il file della tabella", "ispeziona");
  const std::string file = parsed.Words()[0];
  int codePage = 1252;
  if (const auto codePageText = parsed.Get("--codepage")) {
    if (!ParseNumber(*codePageText, codePage)) return UsageError(err, "Code page non valida: " + *codePageText, "ispeziona");
    if (!IsSupportedCodePage(codePage))
      return UsageError(err, "Code page non supportata: " + *codePageText, "ispeziona");
  }

  try {
    const std::filesystem::path path(file);
    paradox::TTable table;
    table.SetDatabaseName(path.has_parent_path() ? path.parent_path().string() : std::string("."));
    table.SetTableName(path.filename().string());
    table.SetFallbackCodePage(codePage);
    table.Open();
    const std::string damage = table.Integrity().Warning(path.string());
    if (!damage.empty()) err << "Attenzione: " << damage << '\n';
    const std::size_t columns = table.FieldCount();
    std::string line;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0) line += ',';
      AppendCell(line, table.Fields(c).FieldName());
    }
    out << line << '\n';
    std::size_t row = 0;
    for (table.First(); !table.Eof(); table.Next()) {
      ++row;
      line.clear();
      for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) line += ',';
        try {
          AppendCell(line, CellText(table.Fields(c)));
        } catch (const std::exception& e) {
          // Only whole lines reach the output.
          throw Error("tabella '" + path.string() + "', riga " + std::to_string(row) + ", colonna '" +
                      table.Fields(c).FieldName() + "': " + e.what());
        }
      }
      out << line << '\n';
    }
    out.flush();
    return damage.empty() ? kExitOk : kExitLeftBehind;
  } catch (const std::exception& e) {
    out.flush();
    err << "Errore: " << e.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace molvera::app
