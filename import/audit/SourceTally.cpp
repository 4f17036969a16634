/*
 * Walks each source table whole, once, in a fixed order: patients first, to learn names and which
 * codes are taken; then record folders, which fill the set of (code, folder) keys; then clinical
 * rows and movements, checked against those keys; then images when an image table exists. Every
 * row either lands in a LeftOutRows bucket by the rule that leaves it out or, when its code moves,
 * adds to `moving` once per patient row of that code. Tallier carries names, patient rows per
 * taken code and folders per code across these passes; TallySource rewinds the shared patient
 * table afterwards.
 */
#include "import/audit/SourceTally.h"

#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "import/source/PatientSelection.h"
#include "platform/Text.h"

namespace molvera {
namespace {

// Beyond this many, Add still counts a row but keeps no more examples.
constexpr std::size_t kExamples = 1000;  // every one a report lists, up to this many

// A missing field, a null or a value that fails to convert all give 0, so a row without a code
// counts under code 0.
std::int64_t IntegerOf(const paradox::TField* f) {
  if (!f) return 0;
  try {
    return f->IsNull() ? 0 : f->AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TextOf(const paradox::TField* f) {
  if (!f) return {};
  try {
    return f->AsString();
  } catch (const std::exception&) {
    return {};
  }
}

// A non-empty note or any of the four flags equal to 1, the same test ExpectAnamnesis applies.
bool HasAnamnesis(paradox::TSourceDataSet& folder) {
  if (!TextOf(folder.FindField("Note Anamnesi")).empty()) return true;
  for (const char* flag : {"Anam 1", "Anam 2", "Anam 3", "Anam 4"})
    if (IntegerOf(folder.FindField(flag)) == 1) return true;
  return false;
}

class Tallier {
 public:
  Tallier(SourceArchive& archive, SourceTally& t) : a_(archive), t_(t) {}

  void Run() {
    Patients();
    Folders();
    Rows("clinica", "Clinica", true);
    Rows("contab", "Contab", false);
    if (a_.HasImageTable()) Images();
  }

 private:
  // A whole table of the archive, or none when it cannot be read (the archive says so).
  bool Open(paradox::TTable& table, const std::string& sub) {
    table.SetDatabaseName(a_.Folder() + sub);
    table.SetTableName(a_.File());
    try {
      table.Open();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  std::string Name(std::int64_t code) const {
    const auto it = names_.find(code);
    return it == names_.end() ? std::string() : it->second;
  }

  void Patients() {
    paradox::TTable& p = a_.Patients();
    // Counts patient rows per taken code only; codes of patients not taken never enter it.
    std::unordered_map<std::int64_t, int> seen;
    std::int64_t rows = 0;
    for (p.First(); !p.Eof(); p.Next(), ++rows) {
      const std::int64_t code = IntegerOf(p.FindField("Codice Cliente"));
      std::string name = TextOf(p.FindField("Cognome"));
      if (const std::string first = TextOf(p.FindField("Nome")); !first.empty()) name += (name.empty() ? "" : " ") + first;
      // emplace keeps the first name seen, so a repeated code is named after its first row.
      names_.emplace(code, name);
      switch (SelectPatient(p)) {
        case PatientSelection::NonPositiveCode: t_.nonPositiveCode.Add({code, name, "", "codice " + std::to_string(code)}); break;
        case PatientSelection::EmptySurname: t_.emptySurname.Add({code, name, "", "cognome vuoto"}); break;
        case PatientSelection::Taken:
          ++t_.patientsTaken;
          t_.taken.insert(code);
          // Reported once, on the second row: a code on three rows is one example while
          // patientsTaken still grows by three.
          if (++seen[code] == 2) t_.repeatedCode.Add({code, name, "", "codice ripetuto"});
          break;
      }
    }
    // Kept as the multiplier for every row of a code, since a repeated code takes its rows once
    // per patient row.
    takenRows_ = std::move(seen);
    t_.rows["Anagrafica"] = rows;
  }

  // The rows of a patient not taken, or of a code no patient row has.
  bool Orphan(std::int64_t code, LeftOutRows& notTaken, LeftOutRows& without, const std::string& folder,
              const std::string& what) {
    // A taken code is never an orphan even if it fails; failing codes are kept out later through
    // CodeMoves.
    if (t_.taken.count(code)) return false;
    if (names_.count(code)) notTaken.Add({code, Name(code), folder, what + " di un paziente non importato"});
    else without.Add({code, "", folder, what + " senza paziente"});
    return true;
  }

  void Folders() {
    paradox::TTable t;
    if (!Open(t, "cartelle")) return;
    std::int64_t rows = 0;
    const paradox::TField* code = t.FindField("Codice Cliente");
    const paradox::TField* number = t.FindField("Numero Cartella");
    std::unordered_set<std::int64_t> first;
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const std::int64_t c = IntegerOf(code), n = IntegerOf(number);
      if (Orphan(c, t_.foldersOfPatientsNotTaken, t_.foldersWithoutPatient, std::to_string(n), "cartella")) continue;
      // The archive keys a folder on the patient and its number: a number repeated or missing is refused.
      const bool missing = !number || number->IsNull();
      // A folder without a number never enters `folders`; failing.insert(...).second lets each
      // failing code be listed once, by its first bad folder.
      if ((missing || !t_.folders.insert({c, n}).second) && t_.failing.insert(c).second)
        t_.failingPatients.Add({c, Name(c), missing ? "" : std::to_string(n),
                                missing ? "cartella senza numero" : "numero di cartella ripetuto"});
      // Each row of a repeated code takes the folders of the code, its anamnesis included.
      if (first.insert(c).second && HasAnamnesis(t)) t_.anamnesis += takenRows_[c];
      ++folderCount_[c];
    }
    // Summed after the walk because a code may turn failing on a later folder row; 3 folders of a
    // code on 2 patient rows add 6 unless it failed.
    for (const auto& [c, n] : folderCount_)
      if (t_.CodeMoves(c)) t_.moving["Cartelle"] += n * takenRows_[c];
    t_.rows["Cartelle"] = rows;
  }

  void Rows(const std::string& sub, const std::string& table, bool clinical) {
    paradox::TTable t;
    if (!Open(t, sub)) return;
    std::int64_t rows = 0;
    const paradox::TField* code = t.FindField("Codice Cliente");
    const paradox::TField* number = t.FindField("Numero Cartella");
    const paradox::TField* kind = t.FindField("Tipo");
    const paradox::TField* text = t.FindField("Descrizione");
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const std::int64_t c = IntegerOf(code), n = IntegerOf(number);
      const std::string folder = std::to_string(n);
      // Checked before Orphan so the practice's own rows get their own bucket rather than one for
      // rows without a patient.
      if (!clinical && c == 0 && n == 0) {
        t_.generalMovements.Add({0, "", "0", "movimento generale dello studio"});
        continue;
      }
      LeftOutRows& notTaken = clinical ? t_.clinicalOfPatientsNotTaken : t_.movementsOfPatientsNotTaken;
      LeftOutRows& without = clinical ? t_.clinicalWithoutFolder : t_.movementsWithoutFolder;
      const char* what = clinical ? "riga clinica" : "movimento";
      if (Orphan(c, notTaken, without, folder, what)) continue;
      // Needs the keys Folders collected, so that pass must run first; a folder of a failing code
      // still counts as existing here.
      if (!t_.folders.count({c, n})) {
        without.Add({c, Name(c), folder, std::string(what) + " di una cartella che non esiste"});
        continue;
      }
      const std::int64_t k = clinical ? 0 : IntegerOf(kind);
      if (!clinical && k == 10) {
        t_.kind10Movements.Add({c, Name(c), folder, "movimento di tipo 10"});
        continue;
      }
      // Only listed: the invoice itself goes on to count as moving, its text is what stays behind.
      if (!clinical && k == 1 && !TextOf(text).empty()) t_.invoiceTexts.Add({c, Name(c), folder, TextOf(text)});
      if (t_.CodeMoves(c)) t_.moving[table] += takenRows_[c];
    }
    t_.rows[table] = rows;
  }

  void Images() {
    paradox::TTable t;
    if (!Open(t, "Immagini")) return;
    std::int64_t rows = 0;
    const paradox::TField* code = t.FindField("Codice");
    for (t.First(); !t.Eof(); t.Next(), ++rows) {
      const std::int64_t c = IntegerOf(code);
      // Orphan answers false for every taken code, so only those reach CodeMoves.
      if (!Orphan(c, t_.imagesOfPatientsNotTaken, t_.imagesWithoutPatient, "",
                  "immagine " + TextOf(t.FindField("IMMAGINE"))) &&
          t_.CodeMoves(c))
        t_.moving["Immagini"] += takenRows_[c];
    }
    t_.rows["Immagini"] = rows;
  }

  SourceArchive& a_;
  SourceTally& t_;
  std::unordered_map<std::int64_t, std::string> names_;
  std::unordered_map<std::int64_t, int> takenRows_;
  std::unordered_map<std::int64_t, std::int64_t> folderCount_;
};

}  // namespace

void LeftOutRows::Add(SourceRowExample example) {
  ++count;
  if (examples.size() < kExamples) examples.push_back(std::move(example));
}

// Per table the sum of its rule buckets; repeatedCode, invoiceTexts and failingPatients are not
// counted here.
std::int64_t SourceTally::LeftOutByRule(const std::string& table) const {
  if (table == "Anagrafica") return nonPositiveCode.count + emptySurname.count;
  if (table == "Cartelle") return foldersOfPatientsNotTaken.count + foldersWithoutPatient.count;
  if (table == "Clinica") return clinicalOfPatientsNotTaken.count + clinicalWithoutFolder.count;
  if (table == "Contab")
    return movementsOfPatientsNotTaken.count + movementsWithoutFolder.count + generalMovements.count +
           kind10Movements.count;
  if (table == "Immagini") {
    // When images do not move, every image row counted is left out; a table never read gives 0.
    if (!imagesMove) return rows.count(table) ? rows.at(table) : 0;
    return imagesOfPatientsNotTaken.count + imagesWithoutPatient.count;
  }
  return 0;
}

SourceTally TallySource(SourceArchive& archive, bool images) {
  SourceTally tally;
  // Images move only when the user asked for them and the archive has an image table.
  tally.imagesMove = images && archive.HasImageTable();
  Tallier(archive, tally).Run();
  // Patients() walked the shared patient table to its end; this leaves it on its first row again,
  // as SourceArchive::Patients promises.
  archive.Patients().First();
  return tally;
}

}  // namespace molvera
