#pragma once
// Paradox tables for tests, written with our TableWriter (with the folders above them) from rows
// given by position or by column name.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "access/paradox/FieldDef.h"
#include "access/paradox/TableWriter.h"
#include "platform/Error.h"
#include "platform/Variant.h"

namespace molvera::testkit {

// One row, a value for each column in order.
using Row = std::vector<Variant>;
using Rows = std::vector<Row>;
// One row by column name; every column it does not name is null.
using NamedRow = std::vector<std::pair<std::string, Variant>>;

inline void WriteTable(const std::filesystem::path& file, std::vector<paradox::FieldDef> fields, const Rows& rows,
                       const paradox::WriterOptions& options = {}) {
  std::filesystem::create_directories(file.parent_path());
  paradox::TableWriter writer(file, std::move(fields), options);
  for (const Row& row : rows) writer.Append(row);
  writer.Close();
}

// Raises when a row names a column the table lacks.
inline void WriteTableByName(const std::filesystem::path& file, const std::vector<paradox::FieldDef>& fields,
                             const std::vector<NamedRow>& rows, const paradox::WriterOptions& options = {}) {
  Rows values;
  for (const NamedRow& named : rows) {
    Row& row = values.emplace_back(fields.size());
    for (const auto& [name, value] : named) {
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != name) ++i;
      if (i == fields.size()) throw Error("La tabella di prova non ha la colonna " + name);
      row[i] = value;
    }
  }
  WriteTable(file, fields, values, options);
}

}  // namespace molvera::testkit
