#pragma once
// The source archive read again for the reconciliation: the patient table in its order, and for
// one patient code the rows of the record folders, clinical rows, movements and images that name
// it, in table order. Only the Paradox reader is shared with the import: none of its bindings,
// queries or filters. A table that is missing, or damaged (read as far as its blocks go), is
// said in Problems(); a patient table that cannot be read raises.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "access/paradox/Query.h"
#include "access/paradox/Table.h"
#include "import/audit/SourceRows.h"

namespace molvera {

class SourceArchive {
 public:
  // `patientTable` as the user chose it (Windows form or host path).
  explicit SourceArchive(const std::string& patientTable);

  // The patient table, open on its first row, unfiltered.
  paradox::TTable& Patients() { return patients_; }
  bool HasImageTable() const { return images_ != nullptr; }

  struct Details {
    std::vector<SourceRow> folders, clinical, movements, images;
  };
  // The rows that name `code` ("Codice Cliente", for images "Codice").
  void Read(std::int64_t code, Details& out);

  // A table the reconciliation could not read whole: missing (sub-folder, the reader's words) or
  // damaged (its warning, with the rows its header declares and those its blocks hold).
  struct TableProblem {
    std::string table;  // "Anagrafica", "Cartelle", "Clinica", "Contab" or "Immagini"
    std::string text;
    std::int64_t rowsMissing = 0;  // declared and not read
  };
  const std::vector<TableProblem>& Problems() const { return problems_; }

  // The folder of the patient table (with its separator) and its file name, for whoever opens a
  // table of the archive whole.
  const std::string& Folder() const { return folder_; }
  const std::string& File() const { return file_; }

 private:
  std::unique_ptr<paradox::TQuery> Detail(const std::string& sub, const std::string& table, const char* codeColumn);
  void NoteDamage(paradox::TSourceDataSet& data, const std::string& table);

  std::string folder_, file_;
  paradox::TTable patients_;
  std::unique_ptr<paradox::TQuery> folders_, clinical_, movements_, images_;
  std::vector<TableProblem> problems_;
};

}  // namespace molvera
