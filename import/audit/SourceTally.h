#pragma once
// The source archive counted whole, once: the rows of each table, and those a stated rule leaves
// out of the import, by rule, with the first few of each kind for a person to find again:
// patients with a code of 0 or below (suppliers, the practice) or without a surname, the rows of
// those patients, rows no patient reaches (a folder of a code the patient table lacks, a clinical
// row or movement of a folder that does not exist, an image of an unknown code), the practice's
// general movements (code 0, folder 0), movements of kind 10 and the texts of invoices. It keeps
// a few numbers per patient and per folder, not their rows.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "import/audit/SourceArchive.h"

namespace molvera {

// A source row left behind, for the examples a person reads.
struct SourceRowExample {
  std::int64_t code = 0;
  std::string name;    // the patient's, when the patient table has the code
  std::string folder;  // the folder number, when the row has one
  std::string detail;
};

// Rows of one kind: how many, and the first few.
struct LeftOutRows {
  std::int64_t count = 0;
  std::vector<SourceRowExample> examples;
  void Add(SourceRowExample example);
};

struct SourceTally {
  // Rows of each table: "Anagrafica", "Cartelle", "Clinica", "Contab", "Immagini".
  std::map<std::string, std::int64_t> rows;
  std::int64_t patientsTaken = 0;
  bool imagesMove = true;  // false: every image row stays behind, by the user's choice
  std::int64_t anamnesis = 0;  // taken patients whose first folder carries anamnesis data

  LeftOutRows nonPositiveCode, emptySurname, repeatedCode;
  LeftOutRows foldersOfPatientsNotTaken, foldersWithoutPatient;
  LeftOutRows clinicalOfPatientsNotTaken, clinicalWithoutFolder;
  LeftOutRows movementsOfPatientsNotTaken, movementsWithoutFolder, generalMovements, kind10Movements;
  LeftOutRows imagesOfPatientsNotTaken, imagesWithoutPatient;
  LeftOutRows invoiceTexts;  // values, not rows: an invoice moves without its text

  // Patients the archive would refuse: a folder number repeated, or missing.
  LeftOutRows failingPatients;
  // Rows that move with the patients ("Cartelle", "Clinica", "Contab", "Immagini"), a repeated
  // code's once per patient row.
  std::map<std::string, std::int64_t> moving;

  // Rows of `table` that a rule leaves out.
  std::int64_t LeftOutByRule(const std::string& table) const;

  // Whether the rows of a patient code move (a patient row takes it and none would be refused),
  // and whether a folder of it exists.
  bool CodeMoves(std::int64_t code) const { return taken.count(code) > 0 && !failing.count(code); }
  bool FolderMoves(std::int64_t code, std::int64_t folder) const {
    return CodeMoves(code) && folders.count({code, folder}) > 0;
  }

  struct FolderKeyHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& k) const {
      return std::hash<std::int64_t>()(k.first * 1000003 + k.second);
    }
  };
  std::unordered_set<std::int64_t> taken, failing;
  std::unordered_set<std::pair<std::int64_t, std::int64_t>, FolderKeyHash> folders;
};

// Counts the archive; `images` says whether the image rows are to move at all. Tables that
// cannot be read count no rows (the archive's Problems() says so).
SourceTally TallySource(SourceArchive& archive, bool images);

}  // namespace molvera
