#include "import/audit/Reconciliation.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "access/firebird/IBDataSet.h"
#include "platform/Text.h"

namespace molvera {
namespace {

bool IsAmountColumn(const std::string& table, const std::string& column) {
  const std::string upper = AsciiUpper(column);
  return (table == "Clinica" && upper == "PREZZO") || (table == "Contab" && upper == "IMPORTO");
}

// The target's figures of the run's patients, from one grouped select per table.
struct TargetFigures {
  struct Rows {
    std::int64_t count = 0;
    Currency sum;
  };
  std::unordered_map<std::int64_t, std::int64_t> folders, images, anamnesis;
  std::map<std::pair<std::int64_t, std::int64_t>, Rows> clinical, movements;
};

class TargetReader {
 public:
  TargetReader(ib::TIBDatabase& archive, std::int64_t low, std::int64_t high) : low_(low), high_(high) {
    tr_.DefaultDatabase = &archive;
    tr_.Params = {"read_committed", "rec_version", "nowait"};
    db_ = &archive;
  }
  ~TargetReader() {
    if (tr_.Active()) tr_.Commit();
  }

  // `select` returns the patient code first, then the values `take` reads.
  template <typename Take>
  void Each(const std::string& select, Take take) {
    ib::TIBDataSet ds;
    ds.Database = db_;
    ds.Transaction = &tr_;
    ds.SelectSQL = {select, "where CODICE_CLIENTE between " + std::to_string(low_) + " and " + std::to_string(high_),
                    "group by 1" + std::string(select.find("NUMERO_CARTELLA") != std::string::npos ? ", 2" : "")};
    ds.Open();
    for (; !ds.Eof(); ds.Next()) take(ds);
    ds.Close();
  }

 private:
  ib::TIBDatabase* db_;
  ib::TIBTransaction tr_;
  std::int64_t low_, high_;
};

TargetFigures ReadTarget(ib::TIBDatabase& archive, std::int64_t low, std::int64_t high, bool images) {
  TargetFigures t;
  TargetReader reader(archive, low, high);
  const auto count = [](std::unordered_map<std::int64_t, std::int64_t>& into) {
    return [&into](ib::TIBDataSet& ds) { into[ds.Fields(0).AsInteger()] = ds.Fields(1).AsInteger(); };
  };
  const auto rows = [](std::map<std::pair<std::int64_t, std::int64_t>, TargetFigures::Rows>& into) {
    return [&into](ib::TIBDataSet& ds) {
      TargetFigures::Rows& r = into[{ds.Fields(0).AsInteger(), ds.Fields(1).AsInteger()}];
      r.count = ds.Fields(2).AsInteger();
      r.sum = ds.Fields(3).IsNull() ? Currency() : ds.Fields(3).AsCurrency();
    };
  };
  reader.Each("select CODICE_CLIENTE, count(*) from CARTELLE", count(t.folders));
  reader.Each("select CODICE_CLIENTE, NUMERO_CARTELLA, count(*), sum(PREZZO) from CLINICA", rows(t.clinical));
  reader.Each("select CODICE_CLIENTE, NUMERO_CARTELLA, count(*), sum(IMPORTO) from CONTAB", rows(t.movements));
  reader.Each("select CODICE_CLIENTE, count(*) from ANAMNESI", count(t.anamnesis));
  if (images) reader.Each("select CODICE_CLIENTE, count(*) from IMMAGINI", count(t.images));
  return t;
}

std::int64_t Get(const std::unordered_map<std::int64_t, std::int64_t>& map, std::int64_t key) {
  const auto it = map.find(key);
  return it == map.end() ? 0 : it->second;
}

int Dropped(const std::map<std::string, std::map<std::string, int>>& drops, const std::string& table,
            const std::string& folder) {
  const auto t = drops.find(table);
  if (t == drops.end()) return 0;
  if (folder.empty()) {
    int all = 0;
    for (const auto& [f, n] : t->second) all += n;
    return all;
  }
  const auto f = t->second.find(folder);
  return f == t->second.end() ? 0 : f->second;
}

class Reconciler {
 public:
  Reconciler(const ArchiveSurvey& survey, const ImportRunRecord& run, bool images, ImportObserver& observer)
      : survey_(survey), run_(run), images_(images), observer_(observer) {}

  Reconciliation Run(ib::TIBDatabase& archive) {
    result_.patients = static_cast<std::int64_t>(run_.Imported().size());
    std::int64_t low = 0, high = -1;
    for (const auto& p : run_.Imported()) {
      low = high < low ? p.newCode : std::min<std::int64_t>(low, p.newCode);
      high = std::max<std::int64_t>(high, p.newCode);
    }
    if (!run_.Imported().empty()) target_ = ReadTarget(archive, low, high, images_);
    for (const auto& p : run_.Imported()) ComparePatient(p);
    Tables();
    result_.done = true;
    return result_;
  }

 private:
  void ComparePatient(const ImportRunRecord::Patient& p) {
    if (p.source.row < 0 || static_cast<std::size_t>(p.source.row) >= survey_.patients.size()) {
      Differ(p.source, "Anagrafica", "", "paziente", "riga " + std::to_string(p.source.row), "importato");
      return;
    }
    const PatientFigures& s = survey_.Patient(static_cast<std::size_t>(p.source.row));
    importedCodes_.insert(s.code);
    const std::int64_t code = p.newCode;
    Compare(p.source, "Cartelle", "", "cartelle", static_cast<std::int64_t>(s.folders.size()),
            Get(target_.folders, code), 0);
    tally_["Cartelle"].imported += Get(target_.folders, code);
    for (const FolderFigures& f : s.folders) {
      const std::string folder = std::to_string(f.number);
      for (const bool clinical : {true, false}) {
        const char* table = clinical ? "Clinica" : "Contab";
        const auto& rows = clinical ? target_.clinical : target_.movements;
        const auto it = rows.find({code, f.number});
        const TargetFigures::Rows got = it == rows.end() ? TargetFigures::Rows{} : it->second;
        const std::int64_t expected = clinical ? f.clinicalRows : f.movements;
        const int dropped = Dropped(p.rowsDropped, table, folder);
        tally_[table].imported += got.count;
        tally_[table].leftOutByRule += dropped + (clinical ? 0 : f.kind10Movements);
        Compare(p.source, table, folder, clinical ? "righe cliniche" : "movimenti", expected, got.count, dropped);
        // A row or an amount left out takes its share of the sum with it, as its report line says.
        const Currency sum = clinical ? f.clinicalPrices : f.movementAmounts;
        if (dropped == 0 && Dropped(p.amountsDropped, table, folder) == 0 && sum != got.sum)
          Differ(p.source, table, folder, clinical ? "somma dei prezzi" : "somma degli importi", sum.ToString(','),
                 got.sum.ToString(','));
      }
    }
    const int imagesDropped = Dropped(p.rowsDropped, "Immagini", "");
    if (images_) {
      const std::int64_t got = Get(target_.images, code);
      tally_["Immagini"].imported += got;
      tally_["Immagini"].leftOutByRule += std::min<std::int64_t>(imagesDropped, s.imageRows);
      // One line may say the pass for the patient broke off: it explains every row after it.
      if (!(imagesDropped > 0 && got <= s.imageRows)) Compare(p.source, "Immagini", "", "immagini", s.imageRows, got, 0);
    }
    const std::int64_t anamnesis = Get(target_.anamnesis, code);
    tally_["ANAMNESI"].imported += anamnesis;
    Compare(p.source, "ANAMNESI", "", "anamnesi", s.anamnesis ? 1 : 0, anamnesis, 0);
  }

  void Compare(const SourcePatient& patient, const std::string& table, const std::string& folder,
               const std::string& what, std::int64_t source, std::int64_t target, std::int64_t explained) {
    if (source == target + explained) return;
    tally_[table].unexplained += std::abs(source - target - explained);
    Differ(patient, table, folder, what, std::to_string(source), std::to_string(target));
  }

  void Differ(const SourcePatient& patient, const std::string& table, const std::string& folder,
              const std::string& what, const std::string& source, const std::string& target) {
    ++result_.differences;
    observer_.Unreconciled(patient, Difference{table, folder, "", what, source, target});
  }

  // Rows of the patients and codes this run did not import, and the rows no patient reaches.
  void Tables() {
    std::int64_t folders = 0, clinical = 0, movements = 0, images = 0, anamnesis = 0;
    std::set<std::int64_t> seen;
    for (const PatientFigures& p : survey_.patients) {
      if (p.anamnesis && !importedCodes_.count(p.code)) ++anamnesis;
      if (importedCodes_.count(p.code) || !seen.insert(p.code).second) continue;
      folders += static_cast<std::int64_t>(p.folders.size());
      for (const FolderFigures& f : p.folders) {
        clinical += f.clinicalRows;
        movements += f.movements + f.kind10Movements;
      }
      images += p.imageRows;
    }
    const auto rows = [this](const char* table) {
      const auto it = survey_.sourceRows.find(table);
      return it == survey_.sourceRows.end() ? 0 : it->second;
    };
    ReconciledTable patients{"Anagrafica", rows("Anagrafica"), result_.patients, 0, 0};
    patients.leftOutByRule = patients.source - patients.imported;
    ReconciledTable& f = Tally("Cartelle", rows("Cartelle"));
    f.leftOutByRule += folders + survey_.foldersWithoutPatient.count;
    ReconciledTable& c = Tally("Clinica", rows("Clinica"));
    c.leftOutByRule += clinical + survey_.clinicalWithoutFolder.count;
    ReconciledTable& m = Tally("Contab", rows("Contab"));
    m.leftOutByRule += movements + survey_.movementsWithoutFolder.count + survey_.movementsOfPatientsNotTaken.count +
                 survey_.generalMovements.count;
    ReconciledTable& i = Tally("Immagini", rows("Immagini"));
    i.leftOutByRule += images_ ? images + survey_.imagesWithoutPatient.count : i.source;
    ReconciledTable& a = Tally("ANAMNESI", 0);
    for (const PatientFigures& p : survey_.patients) a.source += p.anamnesis ? 1 : 0;
    a.leftOutByRule += anamnesis;
    result_.tables = {patients, f, c, m, i, a};
  }

  ReconciledTable& Tally(const char* table, std::int64_t source) {
    ReconciledTable& t = tally_[table];
    t.table = table;
    t.source = source;
    return t;
  }

  const ArchiveSurvey& survey_;
  const ImportRunRecord& run_;
  bool images_;
  ImportObserver& observer_;
  TargetFigures target_;
  std::unordered_set<std::int64_t> importedCodes_;
  std::map<std::string, ReconciledTable> tally_;
  Reconciliation result_;
};

}  // namespace

ImportRunRecord::Patient* ImportRunRecord::Pending(const SourcePatient& patient) {
  const auto it = pending_.find(patient.row);
  return it == pending_.end() ? nullptr : &it->second;
}

void ImportRunRecord::PatientStarted(const SourcePatient& patient) {
  pending_[patient.row] = Patient{patient, 0, {}, {}};
  ++walked_;
}

void ImportRunRecord::PatientImported(const SourcePatient& patient, std::int32_t newCode) {
  Patient record = Patient{patient, 0, {}, {}};
  if (Patient* pending = Pending(patient)) record = std::move(*pending);
  pending_.erase(patient.row);
  record.newCode = newCode;
  imported_.push_back(std::move(record));
}

void ImportRunRecord::PatientSkipped(const SourcePatient& patient, const std::string&) {
  pending_.erase(patient.row);
  ++skipped_;
}

void ImportRunRecord::PatientFailed(const SourcePatient& patient, const std::string&) {
  pending_.erase(patient.row);
  ++failed_;
}

void ImportRunRecord::RowDropped(const SourcePatient& patient, const std::string& table, const std::string& folder,
                                 const std::string&) {
  if (Patient* pending = Pending(patient)) ++pending->rowsDropped[table][folder];
}

void ImportRunRecord::ColumnDropped(const SourcePatient& patient, const std::string& table, const std::string& column,
                                    const std::string& folder, const std::string&) {
  if (Patient* pending = Pending(patient); pending && IsAmountColumn(table, column))
    ++pending->amountsDropped[table][folder];
}

Reconciliation Reconcile(const ArchiveSurvey& survey, const ImportRunRecord& run, ib::TIBDatabase& archive,
                         bool imagesImported, ImportObserver& observer, std::chrono::steady_clock::time_point started) {
  Reconciliation result = Reconciler(survey, run, imagesImported, observer).Run(archive);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  observer.Reconciled(result);
  return result;
}

}  // namespace molvera
