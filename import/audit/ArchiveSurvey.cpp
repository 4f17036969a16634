/*
 * Builds an ArchiveSurvey by reading the archive's Paradox tables in a fixed order: the patient
 * table first, then record folders, clinical rows, movements and images, each from a sub-folder of
 * the patient table's folder under the same file name. The Surveyor's lookup maps are filled by
 * the early passes and read by the later ones, so ReadPatients must run before ReadFolders, and
 * ReadFolders before both ReadRows calls. Rows that reach no patient or folder are counted into
 * the survey's LeftOutRows by reason. Matched rows add to per-code folder figures, which
 * Distribute finally copies onto every patient row with that code.
 */
#include "import/audit/ArchiveSurvey.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "access/paradox/Table.h"
#include "import/rules/FieldRules.h"
#include "import/walk/PatientImport.h"
#include "platform/FileSystem.h"

namespace molvera {
namespace {

// The most examples a LeftOutRows keeps; its count goes on growing past this.
constexpr std::size_t kExamples = 5;

using FolderKey = std::pair<std::int64_t, std::int64_t>;
// Mixes code and folder number into one value before hashing, so swapped pairs differ: (1,2) gives
// 1000005 and (2,1) gives 2000007.
struct FolderKeyHash {
  std::size_t operator()(const FolderKey& k) const { return std::hash<std::int64_t>()(k.first * 1000003 + k.second); }
};

// A table of the archive: F in the folder D followed by `sub` (D itself for the patients).
bool OpenTable(paradox::TTable& table, const std::string& folder, const std::string& file, const std::string& sub,
               ArchiveSurvey& survey) {
  // An empty `sub` means the patient table itself, so D is used as given; otherwise the sub-folder
  // name is appended to D with no separator added.
  table.SetDatabaseName(sub.empty() ? folder : folder + sub);
  table.SetTableName(file);
  try {
    table.Open();
    return true;
  } catch (const std::exception& e) {
    // Failing to open the patient table propagates to SurveyArchive's caller. A sub-folder table
    // that fails is recorded with the engine's message, and its pass is skipped.
    if (sub.empty()) throw;
    survey.missingTables.emplace_back(sub, e.what());
    return false;
  }
}

// A missing column, a null and an unconvertible value all read as 0, so later lookups see code 0
// for all three.
std::int64_t IntegerOf(const paradox::TField* field) {
  if (!field || field->IsNull()) return 0;
  try {
    return field->AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

// A missing column or a failed read gives an empty string; a null goes through AsString.
std::string TextOf(const paradox::TField* field) {
  if (!field) return {};
  try {
    return field->AsString();
  } catch (const std::exception&) {
    return {};
  }
}

// The amount the import writes for the column, in cents; 0 for a null or an unreadable value.
Currency AmountOf(const ImportOptions& options, paradox::TTable& table, const paradox::TField* field) {
  if (!field) return Currency();
  try {
    // Amount columns go through ImportedAmount with the import's options, other columns are read
    // raw, and either result is rounded by InCents.
    const Variant value = IsAmount(*field) ? ImportedAmount(options, table, field->Index()) : field->AsVariant();
    return value.IsNull() ? Currency() : InCents(value.AsCurrency());
  } catch (const std::exception&) {
    return Currency();
  }
}

// True when the notes text is non-empty or any of the four flags equals 1. It is called only for a
// code's first folder row, so later folders never change the flag.
bool HasAnamnesis(paradox::TTable& folders) {
  if (!TextOf(folders.FindField("Note Anamnesi")).empty()) return true;
  for (const char* flag : {"Anam 1", "Anam 2", "Anam 3", "Anam 4"})
    if (IntegerOf(folders.FindField(flag)) == 1) return true;
  return false;
}

class Surveyor {
 public:
  Surveyor(ArchiveSurvey& survey, const ImportOptions& options) : s_(survey), options_(options) {}

  void Run(const std::string& path) {
    const std::string D = fs::ExtractFilePath(path), F = fs::ExtractFileName(path);
    ReadPatients(D, F);
    ReadFolders(D, F);
    ReadRows(D, F, "clinica", true);
    ReadRows(D, F, "contab", false);
    ReadImages(D, F);
    Distribute();
  }

 private:
  void ReadPatients(const std::string& D, const std::string& F) {
    paradox::TTable t;
    OpenTable(t, D, F, "", s_);
    // Maps each positive code to the first row that carried it, so a repeat can mark that first
    // row as well as itself.
    std::unordered_map<std::int64_t, std::size_t> firstRow;
    for (t.First(); !t.Eof(); t.Next()) {
      PatientFigures p;
      p.row = s_.patients.size();
      p.code = IntegerOf(t.FindField("Codice Cliente"));
      p.name = DescribeSourcePatient(t).name;
      p.walk = SelectPatient(t);
      // Codes of 0 or below are never flagged as repeated, though they still enter names_ and
      // taken_.
      if (p.code > 0) {
        const auto [it, fresh] = firstRow.emplace(p.code, p.row);
        if (!fresh) {
          p.codeRepeated = true;
          s_.patients[it->second].codeRepeated = true;
        }
      }
      // emplace keeps the first name seen for a code; later rows with the same code do not replace
      // it.
      names_.emplace(p.code, p.name);
      if (p.walk == PatientSelection::Taken) taken_.insert(p.code);
      s_.patients.push_back(std::move(p));
    }
    s_.sourceRows["Anagrafica"] = static_cast<std::int64_t>(s_.patients.size());
  }

  void ReadFolders(const std::string& D, const std::string& F) {
    paradox::TTable t;
    if (!OpenTable(t, D, F, "cartelle", s_)) return;
    std::int64_t rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const std::int64_t code = IntegerOf(t.FindField("Codice Cliente"));
      const paradox::TField* number = t.FindField("Numero Cartella");
      FolderFigures folder;
      folder.numberIsNull = !number || number->IsNull();
      folder.number = IntegerOf(number);
      // A folder whose code is not in the patient table is never indexed, so its clinical rows and
      // movements also fall out below, as rows without folder.
      if (!names_.count(code)) {
        s_.foldersWithoutPatient.Add({code, "", std::to_string(folder.number), "cartella senza paziente"});
        continue;
      }
      auto& list = folders_[code];
      // Only the code's first folder row decides its anamnesis flag.
      if (list.empty()) anamnesis_[code] = HasAnamnesis(t);
      list.push_back(folder);
      // emplace keeps the first folder of a (code, number) pair. For folders 7 and 7 of code 12,
      // both stay in the list, but every row for (12, 7) goes to slot 0.
      folderIndex_.emplace(FolderKey{code, folder.number}, FolderSlot{code, list.size() - 1});
    }
    s_.sourceRows["Cartelle"] = rows;
  }

  // Clinical rows (`clinical`) or movements, summed into the folder they belong to.
  void ReadRows(const std::string& D, const std::string& F, const std::string& sub, bool clinical) {
    paradox::TTable t;
    if (!OpenTable(t, D, F, sub, s_)) return;
    const paradox::TField* code = t.FindField("Codice Cliente");
    const paradox::TField* number = t.FindField("Numero Cartella");
    const paradox::TField* amount = t.FindField(clinical ? "Prezzo" : "Importo");
    const paradox::TField* kind = t.FindField("Tipo");
    std::int64_t rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      // A missing code or number column reads as 0, so such movements land among the general ones.
      const FolderKey key{IntegerOf(code), IntegerOf(number)};
      const auto slot = folderIndex_.find(key);
      if (slot == folderIndex_.end()) {
        SourceRowExample example{key.first, Name(key.first), std::to_string(key.second),
                                 clinical ? "riga clinica senza cartella" : "movimento senza cartella"};
        if (clinical) {
          s_.clinicalWithoutFolder.Add(example);
        } else if (key.first == 0 && key.second == 0) {
          s_.generalMovements.Add({0, "", "0", "movimento generale dello studio"});
        } else if (names_.count(key.first) && !taken_.count(key.first)) {
          example.detail = "movimento di un paziente non importato";
          s_.movementsOfPatientsNotTaken.Add(example);
        } else {
          s_.movementsWithoutFolder.Add(example);
        }
        continue;
      }
      FolderFigures& folder = folders_[slot->second.code][slot->second.index];
      if (clinical) {
        ++folder.clinicalRows;
        folder.clinicalPrices += AmountOf(options_, t, amount);
      } else if (IntegerOf(kind) == 10) {
        ++folder.kind10Movements;
      } else {
        ++folder.movements;
        folder.movementAmounts += AmountOf(options_, t, amount);
      }
    }
    s_.sourceRows[clinical ? "Clinica" : "Contab"] = rows;
  }

  void ReadImages(const std::string& D, const std::string& F) {
    // The image table is optional: with no file the pass ends quietly and nothing enters
    // missingTables, while a present file that fails to open is listed.
    if (!fs::FileExists(D + "immagini\\" + F)) return;
    paradox::TTable t;
    if (!OpenTable(t, D, F, "Immagini", s_)) return;
    s_.hasImageTable = true;
    const paradox::TField* code = t.FindField("Codice");
    std::int64_t rows = 0;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const std::int64_t c = IntegerOf(code);
      if (names_.count(c)) {
        // Images are counted per code here and handed to the patients by Distribute.
        ++images_[c];
      } else {
        s_.imagesWithoutPatient.Add({c, "", "", "immagine " + TextOf(t.FindField("IMMAGINE")) + " senza paziente"});
      }
    }
    s_.sourceRows["Immagini"] = rows;
  }

  // Every patient row gets the folders, images and anamnesis of its code: the detail queries
  // follow the code, so two rows with one code both take them.
  void Distribute() {
    for (PatientFigures& p : s_.patients) {
      // Each patient gets a copy of its code's folder list; codes with no folders, images or
      // anamnesis keep the defaults.
      if (const auto it = folders_.find(p.code); it != folders_.end()) p.folders = it->second;
      if (const auto it = images_.find(p.code); it != images_.end()) p.imageRows = it->second;
      if (const auto it = anamnesis_.find(p.code); it != anamnesis_.end()) p.anamnesis = it->second;
    }
  }

  // An empty name for a code the patient table lacks.
  std::string Name(std::int64_t code) const {
    const auto it = names_.find(code);
    return it == names_.end() ? std::string() : it->second;
  }

  // Locates a folder as code plus position in folders_[code]. It holds a position rather than a
  // pointer because that vector keeps growing while folders are read.
  struct FolderSlot {
    std::int64_t code;
    std::size_t index;
  };
  ArchiveSurvey& s_;
  const ImportOptions& options_;
  std::unordered_map<std::int64_t, std::string> names_;
  std::unordered_set<std::int64_t> taken_;  // codes of rows the walk takes
  std::unordered_map<std::int64_t, std::vector<FolderFigures>> folders_;
  std::unordered_map<FolderKey, FolderSlot, FolderKeyHash> folderIndex_;  // first folder of a number
  std::unordered_map<std::int64_t, std::int64_t> images_;
  std::unordered_map<std::int64_t, bool> anamnesis_;
};

}  // namespace

// Counts every row but keeps only the first kExamples as examples, in arrival order.
void LeftOutRows::Add(SourceRowExample example) {
  ++count;
  if (examples.size() < kExamples) examples.push_back(std::move(example));
}

std::int64_t ArchiveSurvey::PatientsTaken() const {
  std::int64_t n = 0;
  // The comparison adds 1 for each taken row.
  for (const PatientFigures& p : patients) n += p.walk == PatientSelection::Taken;
  return n;
}

// Currency units are hundredths of a cent here. 12350 units gives cents 123 with rest 50, and 2·50
// ≥ 100 rounds up to 12400. -12350 gives -12400, and -12349 stays -12300.
Currency InCents(Currency amount) {
  const std::int64_t units = amount.units();
  std::int64_t cents = units / 100, rest = units % 100;
  if (2 * (rest < 0 ? -rest : rest) >= 100) cents += units < 0 ? -1 : 1;
  return Currency::FromUnits(cents * 100);
}

ArchiveSurvey SurveyArchive(const std::string& patientTable, const ImportOptions& options) {
  ArchiveSurvey survey;
  survey.patientTable = patientTable;
  Surveyor(survey, options).Run(patientTable);
  return survey;
}

}  // namespace molvera
