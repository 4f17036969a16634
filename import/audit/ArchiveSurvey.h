#pragma once
// The source archive read whole, the way the patient import walks it: which rows of the patient
// table the walk takes and which it leaves, and for each patient the rows the import moves with
// it (record folders, clinical rows, movements, image rows, the anamnesis) and the sums of their
// amounts after the profile's lire rule; then the rows no patient reaches, by reason. The check
// before an import lists what it finds; the reconciliation after one compares the target with
// it, patient by patient.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "import/common/ImportRequest.h"
#include "import/source/PatientSelection.h"
#include "platform/Currency.h"

namespace molvera {

// The rows the import moves with one record folder: its clinical rows and its movements (kind 10
// aside, which the import leaves out), with their amounts in cents as the archive keeps them.
struct FolderFigures {
  std::int64_t number = 0;
  bool numberIsNull = false;
  std::int64_t clinicalRows = 0;
  Currency clinicalPrices;  // "Prezzo"
  std::int64_t movements = 0;
  Currency movementAmounts;  // "Importo"
  std::int64_t kind10Movements = 0;
};

// One row of the patient table.
struct PatientFigures {
  std::size_t row = 0;  // in the table's order
  std::int64_t code = 0;
  std::string name;     // surname and name
  PatientSelection walk = PatientSelection::Taken;
  bool codeRepeated = false;  // another row has the same positive code
  std::vector<FolderFigures> folders;  // the folder rows of its code, in table order
  std::int64_t imageRows = 0;
  bool anamnesis = false;  // its first folder carries anamnesis data
};

// A source row left behind, for the examples a person reads.
struct SourceRowExample {
  std::int64_t code = 0;
  std::string name;    // the patient's, when the patient table has the code
  std::string folder;  // the folder number, when the row has one
  std::string detail;
};

// Rows of one kind that no imported patient reaches: how many, and the first few.
struct LeftOutRows {
  std::int64_t count = 0;
  std::vector<SourceRowExample> examples;
  void Add(SourceRowExample example);
};

struct ArchiveSurvey {
  std::string patientTable;             // as given
  std::vector<PatientFigures> patients;  // every row of the patient table, in order

  // Rows of each source table: "Anagrafica", "Cartelle", "Clinica", "Contab", "Immagini".
  std::map<std::string, std::int64_t> sourceRows;
  bool hasImageTable = false;

  LeftOutRows foldersWithoutPatient;    // patient code not in the patient table
  LeftOutRows clinicalWithoutFolder;    // no folder row of that patient and number
  LeftOutRows movementsWithoutFolder;
  LeftOutRows movementsOfPatientsNotTaken;  // suppliers' and other rows of patients the walk leaves
  LeftOutRows imagesWithoutPatient;
  LeftOutRows generalMovements;         // patient code and folder 0: the practice's own

  // Tables of the archive that could not be read (sub-folder name, the engine's words).
  std::vector<std::pair<std::string, std::string>> missingTables;

  // The patient with this row of the patient table.
  const PatientFigures& Patient(std::size_t row) const { return patients.at(row); }
  std::int64_t PatientsTaken() const;
};

// Reads the archive whose patient table is `patientTable` (the path the user chose, Windows form
// or host). Raises Error when the patient table itself cannot be read; a sub-folder table that
// cannot be read is listed in missingTables.
ArchiveSurvey SurveyArchive(const std::string& patientTable, const ImportOptions& options);

// An amount as the archive keeps it: rounded to cents, halves away from zero.
Currency InCents(Currency amount);

}  // namespace molvera
