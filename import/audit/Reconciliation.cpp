#include "import/audit/Reconciliation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "access/firebird/IBStoredProc.h"
#include "import/audit/FolderTotals.h"
#include "import/audit/PatientPairs.h"
#include "import/audit/Pictures.h"
#include "import/audit/SourceArchive.h"
#include "import/audit/SourceTally.h"
#include "import/source/PatientSelection.h"
#include "platform/FileSystem.h"
#include "target/dbNameUtils.h"

namespace molvera {
namespace {

using namespace audit;

// Columns that pair an expected row with an archive row before their values are compared; rows
// whose keys differ are paired in order afterwards.
const std::vector<const char*> kClinicalKeys = {"DENTE", "TERAPIA", "DATA", "PREZZO"};
const std::vector<const char*> kMovementKeys = {"TIPO", "DATA", "IMPORTO"};

std::string Name(const SourceRow& patient) {
  std::string name = patient.Text("Cognome");
  if (const std::string first = patient.Text("Nome"); !first.empty()) name += (name.empty() ? "" : " ") + first;
  return name;
}

std::int64_t WholeOf(const Variant& v) {
  try {
    return v.IsNull() ? 0 : v.AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}

std::string TextOfVariant(const Variant& v) {
  try {
    return v.AsString();
  } catch (const std::exception&) {
    return {};
  }
}

// Where the archive lies, for the "+\" paths of copied pictures, found when first needed.
TAlias::ArchiveLocator LocatorOf(const ib::TIBDatabase& archive) {
  return [&archive] {
    const ConnectionStringParts parts = SplitConnectionString(archive.DatabaseName);
    return ArchiveLocation{parts.server, parts.path};
  };
}

class Reconciler {
 public:
  Reconciler(const ImportRequest& request, ib::TIBDatabase& archive, const ReconcileScope& scope,
             ImportObserver& observer)
      : request_(request),
        scope_(scope),
        observer_(observer),
        images_(request.options.importImages),
        source_(request.sourceFile),
        archive_(archive, images_ && source_.HasImageTable()),
        sourceAliases_(LocatorOf(archive)),
        archiveAliases_(LocatorOf(archive)) {
    images_ = images_ && source_.HasImageTable();
    if (images_ && scope.pictures != PictureStorage::LeftWhereTheyAre)
      sourceAliases_.SetAliasFromIni(request.options.imagingFolder);
  }

  // Reads the source whole: its counts and the patients the walk takes.
  void Begin() {
    tally_ = TallySource(source_, images_);
    tally_.folders = {};  // asked only by the check; a large archive's folders weigh megabytes
    matcher_.emplace(source_.Patients());
  }

  // Compares the archive patients of `ranges` whose codes lie after those compared so far and up
  // to `upTo` (all of them committed), with their rows. `stop` ends it between patients.
  void Advance(const std::vector<CodeRange>& ranges, std::int64_t upTo, const std::atomic<bool>* stop) {
    comparedBeside_ = comparedBeside_ || upTo < std::numeric_limits<std::int64_t>::max();
    if (upTo <= done_) return;
    const std::vector<CodeRange> span = Span(ranges, done_, upTo);
    done_ = upTo;
    if (!span.empty()) Compare(span, ReadArchivePatients(archive_.Database(), span), stop);
  }

  // The rest of `ranges`, the patients the archive does not have and the totals.
  Reconciliation Finish(const std::vector<CodeRange>& ranges, bool finished) {
    Advance(ranges, std::numeric_limits<std::int64_t>::max(), nullptr);
    // Patients committed behind a span already read: none while codes grow with the commits, as
    // the walk's do, but nothing in the ranges goes uncompared.
    std::sort(compared_.begin(), compared_.end());
    std::vector<CodeRange> late;
    for (const std::int64_t code : ReadArchiveCodes(archive_.Database(), ranges))
      if (!std::binary_search(compared_.begin(), compared_.end(), code)) late.push_back(CodeRange{code, code});
    if (!late.empty()) Compare(late, ReadArchivePatients(archive_.Database(), late), nullptr);
    // Spans compared while the import went on: their rows must still be as they were compared.
    if (comparedBeside_) ChangedSinceCompared(ranges);
    AbsentPatients(finished);
    Problems();
    Tables();
    result_.done = true;
    return result_;
  }

 private:
  struct TableTally {
    std::int64_t imported = 0, notMoved = 0, unexplained = 0, pending = 0;
  };

  // The archive patients of `codes` (in code order) with their rows.
  void Compare(const std::vector<CodeRange>& codes, const std::vector<ArchivePatient>& patients,
               const std::atomic<bool>* stop) {
    archive_.Open(codes);
    for (const ArchivePatient& a : patients) {
      if (stop && *stop) return;
      const PatientPair p = matcher_->Match(a);
      ++result_.patients;
      compared_.push_back(p.code);
      if (p.record) {
        reached_ = std::max(reached_, *p.record + 1);
        ComparePatient(p.code, *p.record);
      } else {
        ExtraPatient(p.code);
      }
    }
    for (const Table t : kTables) {
      std::vector<ArchivedRow> rest;
      archive_.Rest(t, rest);
      Strays(t, rest);
    }
  }

  // Rows of a patient compared beside the walk, written, changed or deleted after: what they are
  // now was not compared, and a reconciliation run again compares it.
  void ChangedSinceCompared(const std::vector<CodeRange>& ranges) {
    for (const Table t : kTables) {
      const std::vector<ArchiveRows::CodeRows> now = t != Table::Immagini || images_
                                                         ? ArchiveRows::RowsNow(archive_.Database(), t, ranges)
                                                         : std::vector<ArchiveRows::CodeRows>{};
      for (const auto& [was, is] : archive_.ChangedSinceRead(t, now))
        Tell(t, SourcePatient{}, Difference{"", "", "righe del codice " + std::to_string(was.code), "riga",
                                            std::to_string(was.rows) + " come confrontate",
                                            std::to_string(is.rows) + ", cambiate nell'archivio dopo il confronto "
                                                                      "(riconciliare di nuovo)",
                                            ""});
    }
  }

  // --- telling what differs ---

  void Tell(Table table, const SourcePatient& who, Difference d) {
    d.table = TableName(table);
    ++result_.differences;
    TableTally& t = tallies_[static_cast<int>(table)];
    if (d.reported.empty()) ++t.unexplained;
    else {
      ++t.notMoved;
      ++result_.notMoved;
    }
    observer_.Unreconciled(who, d);
  }

  std::string ValueReason(Table table, const SourcePatient& who, const std::string& column, const std::string& folder) {
    return scope_.claims ? scope_.claims->ValueReason(who.code, who.name, TableName(table), column, folder) : "";
  }

  std::string RowReason(Table table, const SourcePatient& who, const std::string& folder) {
    return scope_.claims ? scope_.claims->TakeRowReason(who.code, who.name, TableName(table), folder) : "";
  }

  void MissingRow(Table table, const SourcePatient& who, const std::string& folder, const std::string& row) {
    Tell(table, who, Difference{"", folder, row, "riga", "presente", "assente", RowReason(table, who, folder)});
  }

  void ExtraRow(Table table, const SourcePatient& who, const std::string& folder, const std::string& row) {
    Tell(table, who, Difference{"", folder, row, "riga", "assente", "presente", ""});
  }

  void CompareRow(Table table, const SourcePatient& who, const std::string& folder, const std::string& label,
                  const ExpectedRow& expected, const ArchivedRow& found) {
    CompareRow(table, who, folder, [&label] { return label; }, expected, found);
  }

  // Every column the rules fill, the picture first: a picture not stored says it once. The row's
  // label is made only for a difference: most rows have none.
  void CompareRow(Table table, const SourcePatient& who, const std::string& folder,
                  const std::function<std::string()>& labelOf, const ExpectedRow& expected, const ArchivedRow& found) {
    const TargetColumns& columns = archive_.Columns(table);
    std::optional<std::string> text;
    const auto label = [&]() -> const std::string& {
      if (!text) text = labelOf();
      return *text;
    };
    bool pictureDiffers = false;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!expected[i] || expected[i]->kind != Expected::Kind::Picture) continue;
      std::string why;
      if (PictureHolds(*expected[i], found[i], [this](const std::string& stored) { return StoredFile(stored); }, why))
        continue;
      pictureDiffers = true;
      Tell(table, who, Difference{"", folder, label(), columns[i].name, Shown(*expected[i]), why,
                                  ValueReason(table, who, columns[i].name, folder)});
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!expected[i] || expected[i]->kind == Expected::Kind::Picture) continue;
      if (Holds(*expected[i], found[i], columns[i])) continue;
      if (expected[i]->followsPicture && pictureDiffers) continue;
      Tell(table, who, Difference{"", folder, label(), columns[i].name, Shown(*expected[i], columns[i]),
                                  Shown(found[i], columns[i]), ValueReason(table, who, columns[i].name, folder)});
    }
  }

  // A copied picture's stored path as a file of this machine.
  std::string StoredFile(const std::string& stored) {
    return fs::Utf8Path(fs::ToHostPath(archiveAliases_.AliasToPath(stored)));
  }

  // --- one patient ---

  SourcePatient Describe(const SourceRow& row) const {
    return SourcePatient{row.Text("Codice Cliente"), Name(row), static_cast<std::int64_t>(row.record)};
  }

  void ComparePatient(std::int64_t code, std::size_t record) {
    paradox::TTable& patients = source_.Patients();
    patients.MoveToRecord(record);
    const SourceRow patient = ReadSourceRow(patients);
    const SourcePatient who = Describe(patient);
    source_.Read(patient.Integer("Codice Cliente"), details_);
    const SourceRow* first = details_.folders.empty() ? nullptr : &details_.folders.front();

    // A patient the import reported as not imported must not be there.
    if (const std::optional<ImportClaims::Patient> said =
            scope_.claims ? scope_.claims->Of(who.code, who.name) : std::nullopt;
        said && (said->outcome == ImportClaims::Outcome::Failed || said->outcome == ImportClaims::Outcome::Skipped))
      Tell(Table::Anagrafica, who,
           Difference{"", "", "paziente", "paziente", "assente (" + said->reason + ")", "presente", ""});

    std::vector<ArchivedRow> rows;
    Rows(Table::Anagrafica, code, rows);
    tallies_[0].imported += static_cast<std::int64_t>(rows.size());
    if (!rows.empty())
      CompareRow(Table::Anagrafica, who, "", "paziente",
                 ExpectPatient(patient, first, archive_.Columns(Table::Anagrafica)), rows.front());

    Rows(Table::Anamnesi, code, rows);
    CompareAnamnesis(who, first, rows);

    std::vector<ArchivedRow> folders, clinical, movements;
    Rows(Table::Cartelle, code, folders);
    Rows(Table::Clinica, code, clinical);
    Rows(Table::Contab, code, movements);
    CompareFolders(who, code, patient, folders, clinical, movements);

    if (images_) {
      Rows(Table::Immagini, code, rows);
      CompareImages(who, first, rows);
    }
  }

  // The rows of a table for a patient; rows of lower codes met on the way have no patient.
  void Rows(Table table, std::int64_t code, std::vector<ArchivedRow>& rows) {
    std::vector<ArchivedRow> strays;
    archive_.RowsOf(table, code, rows, &strays);
    Strays(table, strays);
  }

  void Strays(Table table, const std::vector<ArchivedRow>& strays) {
    const std::size_t codeColumn = archive_.Column(table, "CODICE_CLIENTE");
    for (const ArchivedRow& row : strays) {
      const std::string code = codeColumn < row.size() ? TextOfVariant(row[codeColumn]) : "";
      Tell(table, SourcePatient{}, Difference{"", "", "riga del codice " + code, "riga", "assente",
                                              "presente senza il suo paziente nell'archivio", ""});
    }
  }

  void CompareAnamnesis(const SourcePatient& who, const SourceRow* first, const std::vector<ArchivedRow>& rows) {
    tallies_[1].imported += static_cast<std::int64_t>(rows.size());
    const std::optional<ExpectedRow> expected = ExpectAnamnesis(first, archive_.Columns(Table::Anamnesi));
    if (expected) ++anamnesisExpected_;
    if (expected && rows.empty()) MissingRow(Table::Anamnesi, who, "", "anamnesi");
    if (expected && !rows.empty()) CompareRow(Table::Anamnesi, who, "", "anamnesi", *expected, rows.front());
    for (std::size_t i = expected ? 1 : 0; i < rows.size(); ++i) ExtraRow(Table::Anamnesi, who, "", "anamnesi");
  }

  // The rows of an archive table that belong to one folder.
  std::vector<const ArchivedRow*> OfFolder(Table table, const std::vector<ArchivedRow>& rows, std::int64_t folder) {
    const std::size_t number = archive_.Column(table, "NUMERO_CARTELLA");
    std::vector<const ArchivedRow*> out;
    for (const ArchivedRow& r : rows)
      if (WholeOf(r.at(number)) == folder) out.push_back(&r);
    return out;
  }

  void CompareFolders(const SourcePatient& who, std::int64_t code, const SourceRow& patient,
                      const std::vector<ArchivedRow>& folders, const std::vector<ArchivedRow>& clinical,
                      const std::vector<ArchivedRow>& movements) {
    const TargetColumns& fc = archive_.Columns(Table::Cartelle);
    const std::size_t number = fc.Find("NUMERO_CARTELLA");
    tallies_[2].imported += static_cast<std::int64_t>(folders.size());
    tallies_[3].imported += static_cast<std::int64_t>(clinical.size());
    tallies_[4].imported += static_cast<std::int64_t>(movements.size());
    std::vector<bool> folderUsed(folders.size(), false), clinicalUsed(clinical.size(), false),
        movementUsed(movements.size(), false);
    const auto mark = [](const std::vector<ArchivedRow>& all, const std::vector<const ArchivedRow*>& some,
                         std::vector<bool>& used) {
      for (const ArchivedRow* r : some) used[static_cast<std::size_t>(r - all.data())] = true;
    };

    // Each source row's folder, read once.
    const auto folderOf = [](const std::vector<SourceRow>& rows) {
      std::vector<std::int64_t> numbers;
      numbers.reserve(rows.size());
      for (const SourceRow& r : rows) numbers.push_back(r.Integer("Numero Cartella"));
      return numbers;
    };
    const std::vector<std::int64_t> clinicalFolder = folderOf(details_.clinical),
                                    movementFolder = folderOf(details_.movements);

    for (const SourceRow& folder : details_.folders) {
      const std::int64_t n = folder.Integer("Numero Cartella");
      const std::string label = "cartella " + std::to_string(n), folderText = folder.Text("Numero Cartella");
      ExpectedRow expected = ExpectFolder(folder, request_.options, fc);
      const ArchivedRow* archived = nullptr;
      for (std::size_t i = 0; i < folders.size() && !archived; ++i)
        if (!folderUsed[i] && WholeOf(folders[i].at(number)) == n) {
          folderUsed[i] = true;
          archived = &folders[i];
        }

      std::vector<const SourceRow*> sourceClinical, sourceMovements;
      for (std::size_t i = 0; i < details_.clinical.size(); ++i)
        if (clinicalFolder[i] == n) sourceClinical.push_back(&details_.clinical[i]);
      for (std::size_t i = 0; i < details_.movements.size(); ++i)
        if (movementFolder[i] == n && MovementMoves(details_.movements[i]))
          sourceMovements.push_back(&details_.movements[i]);
      const std::vector<const ArchivedRow*> archivedClinical = OfFolder(Table::Clinica, clinical, n);
      const std::vector<const ArchivedRow*> archivedMovements = OfFolder(Table::Contab, movements, n);
      mark(clinical, archivedClinical, clinicalUsed);
      mark(movements, archivedMovements, movementUsed);

      if (!archived) {
        MissingRow(Table::Cartelle, who, folderText, label);
        // Its rows could not be written without it.
        for (std::size_t i = 0; i < sourceClinical.size(); ++i) MissingRow(Table::Clinica, who, folderText, label);
        for (std::size_t i = 0; i < sourceMovements.size(); ++i) MissingRow(Table::Contab, who, folderText, label);
        continue;
      }
      const std::string disabled = TextOf(expected, fc, "DISATTIVA");

      std::vector<ExpectedRow> expectedMovements;
      for (const SourceRow* r : sourceMovements)
        expectedMovements.push_back(ExpectMovement(*r, patient, disabled, request_.options, archive_.Columns(Table::Contab)));
      CompareRows(Table::Contab, who, folderText, label, expectedMovements, archivedMovements, kMovementKeys,
                  nullptr);

      std::vector<ExpectedRow> expectedClinical;
      for (const SourceRow* r : sourceClinical)
        expectedClinical.push_back(ExpectClinicalRow(*r, request_.options, archive_.Columns(Table::Clinica)));
      std::vector<ClinicalPair> pairs;
      CompareRows(Table::Clinica, who, folderText, label, expectedClinical, archivedClinical, kClinicalKeys,
                  [&](std::vector<ClinicalPair> paired) {
                    pairs = std::move(paired);
                    ExpectFolderTotals(expected, archive_, pairs, archivedMovements,
                                       [&] { return BalanceByDueDates(code, n); });
                  });
      CompareRow(Table::Cartelle, who, folderText, label, expected, *archived);
    }
    for (std::size_t i = 0; i < folders.size(); ++i)
      if (!folderUsed[i]) ExtraRow(Table::Cartelle, who, TextOfVariant(folders[i].at(number)), "cartella");
    for (std::size_t i = 0; i < clinical.size(); ++i)
      if (!clinicalUsed[i]) ExtraRow(Table::Clinica, who, "", "riga clinica di una cartella che la sorgente non ha");
    for (std::size_t i = 0; i < movements.size(); ++i)
      if (!movementUsed[i]) ExtraRow(Table::Contab, who, "", "movimento di una cartella che la sorgente non ha");
  }

  // A row as a person finds it again: its first key values.
  std::string Label(Table table, const ExpectedRow& row, const std::vector<const char*>& keys) {
    const TargetColumns& columns = archive_.Columns(table);
    if (table == Table::Immagini) {
      // An image row as the source names its picture.
      for (const std::optional<Expected>& e : row)
        if (e && e->kind == Expected::Kind::Picture && !e->pictureFile.empty()) return "immagine " + e->pictureFile;
      const std::size_t file = columns.Find("EXTFILE");
      if (file != std::string::npos && row[file] && !row[file]->value.IsNull())
        return "immagine " + TextOfVariant(row[file]->value);
      return "immagine";
    }
    std::string label = table == Table::Clinica ? "riga clinica" : table == Table::Contab ? "movimento" : "immagine";
    for (const char* key : keys) {
      const std::size_t i = columns.Find(key);
      if (i == std::string::npos || !row[i] || row[i]->kind != Expected::Kind::Value || row[i]->value.IsNull()) continue;
      label += std::string(" ") + key + " " + Shown(row[i]->value);
    }
    return label;
  }

  // How many of the values the rules give a row the archive row holds.
  int Agreement(Table table, const ExpectedRow& expected, const ArchivedRow& archived) {
    const TargetColumns& columns = archive_.Columns(table);
    int same = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (expected[i] && expected[i]->kind == Expected::Kind::Value && Holds(*expected[i], archived[i], columns[i])) ++same;
    return same;
  }

  // The positions of a table's key columns, found once for each list of keys.
  const std::vector<std::size_t>& KeyColumns(Table table, const std::vector<const char*>& keys) {
    for (const KeyPositions& k : keyColumns_)
      if (k.table == table && k.keys == &keys) return k.positions;
    KeyPositions& found = keyColumns_.emplace_back(KeyPositions{table, &keys, {}});
    for (const char* name : keys) found.positions.push_back(archive_.Columns(table).Find(name));
    return found.positions;
  }

  std::string Key(Table table, const std::vector<const char*>& keys, const ExpectedRow* expected,
                  const ArchivedRow* archived) {
    const TargetColumns& columns = archive_.Columns(table);
    std::string key;
    for (const std::size_t i : KeyColumns(table, keys)) {
      if (i == std::string::npos) continue;
      if (expected) {
        const std::optional<Expected>& e = (*expected)[i];
        if (e && e->kind == Expected::Kind::Value) AppendValueKey(key, StoredAs(e->value, columns[i]), columns[i]);
      } else {
        AppendValueKey(key, (*archived)[i], columns[i]);
      }
      key += '\x1f';
    }
    return key;
  }

  // Pairs the expected rows of a folder (or of a patient's images) with the archive's: first by
  // their key columns, then the rest in order. `beforeValues` may complete the expectations from
  // the pairs (a folder's shares) before the values are compared.
  void CompareRows(Table table, const SourcePatient& who, const std::string& folder, const std::string& folderLabel,
                   std::vector<ExpectedRow>& expected, const std::vector<const ArchivedRow*>& archived,
                   const std::vector<const char*>& keys,
                   const std::function<void(std::vector<ClinicalPair>)>& beforeValues) {
    std::vector<int> match(expected.size(), -1);
    std::vector<bool> used(archived.size(), false);
    if (!keys.empty()) {
      std::unordered_multimap<std::string, std::size_t> byKey;
      for (std::size_t j = 0; j < archived.size(); ++j) byKey.emplace(Key(table, keys, nullptr, archived[j]), j);
      for (std::size_t i = 0; i < expected.size(); ++i) {
        auto [from, to] = byKey.equal_range(Key(table, keys, &expected[i], nullptr));
        // Rows that share their key are told apart by the rest of their values.
        std::size_t best = archived.size(), candidates = 0;
        for (auto it = from; it != to; ++it) candidates += used[it->second] ? 0 : 1;
        int bestScore = -1;
        for (auto it = from; it != to; ++it) {
          if (used[it->second]) continue;
          const int score = candidates == 1 ? 0 : Agreement(table, expected[i], *archived[it->second]);
          if (score > bestScore || (score == bestScore && it->second < best)) {
            best = it->second;
            bestScore = score;
          }
        }
        if (best < archived.size()) {
          used[best] = true;
          match[i] = static_cast<int>(best);
        }
      }
    }
    // A row whose key differs goes with the row left over that agrees with it most.
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (match[i] >= 0) continue;
      int bestScore = -1;
      for (std::size_t j = 0; j < archived.size(); ++j) {
        if (used[j]) continue;
        const int score = Agreement(table, expected[i], *archived[j]);
        if (score > bestScore) {
          bestScore = score;
          match[i] = static_cast<int>(j);
        }
      }
      if (match[i] >= 0) used[static_cast<std::size_t>(match[i])] = true;
    }
    std::vector<ClinicalPair> pairs;
    for (std::size_t i = 0; i < expected.size(); ++i)
      if (match[i] >= 0) pairs.push_back(ClinicalPair{&expected[i], archived[static_cast<std::size_t>(match[i])]});
    // Rows of the archive the source does not have still count in the folder's figures.
    for (std::size_t j = 0; j < archived.size(); ++j)
      if (!used[j]) pairs.push_back(ClinicalPair{nullptr, archived[j]});
    if (beforeValues) beforeValues(pairs);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto label = [&, i] {
        return Label(table, expected[i], keys) + (folderLabel.empty() ? "" : " (" + folderLabel + ")");
      };
      if (match[i] < 0) MissingRow(table, who, folder, label());
      else CompareRow(table, who, folder, label, expected[i], *archived[static_cast<std::size_t>(match[i])]);
    }
    for (std::size_t j = 0; j < archived.size(); ++j)
      if (!used[j]) ExtraRow(table, who, folder, std::string("riga in più") + (folderLabel.empty() ? "" : " (" + folderLabel + ")"));
  }

  void CompareImages(const SourcePatient& who, const SourceRow* first, const std::vector<ArchivedRow>& rows) {
    tallies_[5].imported += static_cast<std::int64_t>(rows.size());
    if (imageKeys_.empty()) {
      // An image row is found by every column the source gives it but its picture.
      const TargetColumns& columns = archive_.Columns(Table::Immagini);
      for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& name = columns[i].name;
        if (name != "CODICE_CLIENTE" && name != "AUTOID" && name != "EXTFILE" && name != "GRAPHICS")
          imageKeyNames_.push_back(name);
      }
      for (const std::string& name : imageKeyNames_) imageKeys_.push_back(name.c_str());
    }
    const std::int64_t firstFolder = first ? first->Integer("Numero Cartella") : 0;
    std::vector<ExpectedRow> expected;
    for (const SourceRow& image : details_.images)
      expected.push_back(
          ExpectImageRow(image, firstFolder, scope_.pictures, archive_.Columns(Table::Immagini), sourceAliases_));
    std::vector<const ArchivedRow*> archived;
    for (const ArchivedRow& r : rows) archived.push_back(&r);
    CompareRows(Table::Immagini, who, "", "", expected, archived, imageKeys_, nullptr);
  }

  // The archive's own procedure for a folder billed by due dates; 0 when it cannot run.
  Currency BalanceByDueDates(std::int64_t code, std::int64_t folder) {
    try {
      // One for the whole reconciliation: learning its parameters costs calls to the server.
      if (!balanceProc_) {
        balanceProc_ = std::make_unique<ib::TIBStoredProc>();
        balanceProc_->Database = &archive_.Database();
        balanceProc_->Transaction = &archive_.Transaction();
        balanceProc_->StoredProcName = "SALDO_DA_SCADENZE";
      }
      ib::TIBStoredProc& proc = *balanceProc_;
      proc.ParamByName("CUST_NO").SetAsInteger(code);
      proc.ParamByName("CART_NO").SetAsInteger(folder);
      proc.ExecProc();
      const Currency balance = proc.ParamByName("TOT_SALDO").AsCurrency();
      proc.Close();
      return balance;
    } catch (const std::exception&) {
      return Currency();
    }
  }

  // An archive patient in the import's codes that no source row gives: it and its rows.
  void ExtraPatient(std::int64_t code) {
    std::vector<ArchivedRow> rows;
    for (const Table t : kTables) {
      Rows(t, code, rows);
      tallies_[static_cast<int>(t)].imported += static_cast<std::int64_t>(rows.size());
      if (t != Table::Anagrafica) tallies_[static_cast<int>(t)].unexplained += static_cast<std::int64_t>(rows.size());
    }
    Tell(Table::Anagrafica, SourcePatient{"", "", -1},
         Difference{"", "", "paziente con il codice " + std::to_string(code), "paziente", "assente",
                    "presente senza una riga della sorgente", ""});
  }

  // Source patients the walk takes that the archive does not have; `finished`: the import went
  // through the whole source, so none is still to come.
  void AbsentPatients(bool finished) {
    // The last source row of a patient in the archive: an unfinished import went that far.
    const std::size_t reached = reached_;
    paradox::TTable& patients = source_.Patients();
    for (const std::size_t record : matcher_->Absent()) {
      patients.MoveToRecord(record);
      const SourceRow patient = ReadSourceRow(patients);
      const SourcePatient who = Describe(patient);
      const std::optional<ImportClaims::Patient> said =
            scope_.claims ? scope_.claims->Of(who.code, who.name) : std::nullopt;
      source_.Read(patient.Integer("Codice Cliente"), details_);
      const bool pending = !finished && (!said || said->outcome == ImportClaims::Outcome::Walked) &&
                           (!said || record >= reached);
      if (pending) {
        ++result_.pending;
        ++tallies_[static_cast<int>(Table::Anagrafica)].pending;
        CountRows(+1, &TableTally::pending);
        continue;
      }
      const bool failed = said && said->outcome == ImportClaims::Outcome::Failed;
      if (failed) CountRows(+1, &TableTally::notMoved);
      Tell(Table::Anagrafica, who,
           Difference{"", "", "paziente", "paziente", "importato", "assente",
                      failed ? "non importato: " + said->reason : ""});
      if (!failed) CountRows(+1, &TableTally::unexplained);
    }
  }

  // The rows a source patient brings besides its own, counted into one column of each table.
  void CountRows(int sign, std::int64_t TableTally::*column) {
    const auto add = [&](Table t, std::size_t n) { tallies_[static_cast<int>(t)].*column += sign * static_cast<std::int64_t>(n); };
    const SourceRow* first = details_.folders.empty() ? nullptr : &details_.folders.front();
    if (ExpectAnamnesis(first, archive_.Columns(Table::Anamnesi))) add(Table::Anamnesi, 1);
    add(Table::Cartelle, details_.folders.size());
    add(Table::Clinica, details_.clinical.size());
    std::size_t moving = 0;
    for (const SourceRow& m : details_.movements) moving += MovementMoves(m) ? 1 : 0;
    add(Table::Contab, moving);
    if (images_) add(Table::Immagini, details_.images.size());
  }

  // Source tables read short: the rows they lack did not move.
  void Problems() {
    for (const SourceArchive::TableProblem& p : source_.Problems()) {
      observer_.Notice("Riconciliazione: " + p.text);
      for (const Table t : kTables)
        if (p.table == TableName(t)) tallies_[static_cast<int>(t)].notMoved += p.rowsMissing;
      result_.notMoved += p.rowsMissing > 0 ? p.rowsMissing : 1;
    }
  }

  void Tables() {
    result_.valuesLeftOutByRule = tally_.invoiceTexts.count;
    for (const Table t : kTables) {
      const TableTally& tt = tallies_[static_cast<int>(t)];
      ReconciledTable r;
      r.table = TableName(t);
      r.source = t == Table::Anamnesi ? tally_.anamnesis : (tally_.rows.count(r.table) ? tally_.rows.at(r.table) : 0);
      r.imported = tt.imported;
      r.leftOutByRule = tally_.LeftOutByRule(r.table);
      r.notMoved = tt.notMoved;
      r.unexplained = tt.unexplained;
      r.pending = tt.pending;
      result_.tables.push_back(r);
    }
  }

  const ImportRequest& request_;
  const ReconcileScope& scope_;
  ImportObserver& observer_;
  bool images_;
  SourceArchive source_;
  ArchiveRows archive_;
  TAlias sourceAliases_, archiveAliases_;
  SourceTally tally_;
  std::optional<PatientMatcher> matcher_;
  std::int64_t done_ = std::numeric_limits<std::int64_t>::min();  // codes up to here compared
  std::vector<std::int64_t> compared_;                             // the archive patients compared
  std::size_t reached_ = 0;
  bool comparedBeside_ = false;  // spans were compared before the import ended
  std::vector<std::string> imageKeyNames_;
  std::vector<const char*> imageKeys_;
  SourceArchive::Details details_;
  TableTally tallies_[6];
  std::int64_t anamnesisExpected_ = 0;
  std::unique_ptr<ib::TIBStoredProc> balanceProc_;
  struct KeyPositions {
    Table table;
    const std::vector<const char*>* keys;
    std::vector<std::size_t> positions;
  };
  std::deque<KeyPositions> keyColumns_;  // a deque: a reference to one stays good as more come
  Reconciliation result_;
};

}  // namespace

Reconciliation Reconcile(const ImportRequest& request, ib::TIBDatabase& archive, const ReconcileScope& scope,
                         ImportObserver& observer) {
  const auto started = std::chrono::steady_clock::now();
  Reconciler reconciler(request, archive, scope, observer);
  reconciler.Begin();
  Reconciliation result = reconciler.Finish(scope.ranges, scope.finished);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  observer.Reconciled(result);
  return result;
}

// The thread compares a span once this many codes are committed after the last: few enough to
// keep pace with the walk's groups, many enough that opening the span's cursors costs little.
constexpr std::int64_t kSpan = 100;

struct ReconciliationAlongside::Impl {
  ImportRequest request;
  ReconcileScope scope;
  ImportObserver& observer;
  std::string databaseName;
  std::vector<std::string> params;

  std::mutex mutex;
  std::condition_variable wake;
  std::int64_t committed;          // codes up to here are in the archive
  bool finishing = false;          // the walk ended: the final ranges are below
  std::vector<CodeRange> finalRanges;
  bool finished = true;
  std::atomic<bool> stop{false};
  Reconciliation result;
  std::exception_ptr failure;
  std::thread thread;

  Impl(const ImportRequest& r, const ib::TIBDatabase& archive, const ReconcileScope& s, std::int64_t upTo,
       ImportObserver& o)
      : request(r), scope(s), observer(o), databaseName(archive.DatabaseName), params(archive.Params),
        committed(upTo) {}

  void Run() {
    try {
      ib::TIBDatabase archive;
      archive.DatabaseName = databaseName;
      archive.Params = params;
      archive.Open();
      Reconciler reconciler(request, archive, scope, observer);
      reconciler.Begin();
      // A span at a time: the first one (the earlier runs', committed already) at once, then
      // every kSpan codes.
      std::optional<std::int64_t> done;
      for (;;) {
        std::int64_t upTo = 0;
        {
          std::unique_lock<std::mutex> lock(mutex);
          wake.wait(lock, [&] { return stop || finishing || !done || committed - *done >= kSpan; });
          if (stop) return;
          if (finishing) break;
          upTo = committed;
        }
        reconciler.Advance(scope.ranges, upTo, &stop);
        done = upTo;
      }
      result = reconciler.Finish(finalRanges, finished);
    } catch (...) {
      failure = std::current_exception();
    }
  }
};

ReconciliationAlongside::ReconciliationAlongside(const ImportRequest& request, const ib::TIBDatabase& archive,
                                                 const ReconcileScope& scope, std::int64_t committed,
                                                 ImportObserver& observer)
    : impl_(std::make_unique<Impl>(request, archive, scope, committed, observer)) {
  impl_->thread = std::thread([this] { impl_->Run(); });
}

ReconciliationAlongside::~ReconciliationAlongside() {
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->stop = true;
  }
  impl_->wake.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void ReconciliationAlongside::PatientImported(const SourcePatient&, std::int32_t newCode) {
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    if (newCode <= impl_->committed) return;
    impl_->committed = newCode;
  }
  impl_->wake.notify_all();
}

Reconciliation ReconciliationAlongside::Finish(const std::vector<CodeRange>& ranges, bool finished) {
  const auto started = std::chrono::steady_clock::now();
  {
    const std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->finalRanges = ranges;
    impl_->finished = finished;
    impl_->finishing = true;
  }
  impl_->wake.notify_all();
  impl_->thread.join();
  if (impl_->failure) std::rethrow_exception(impl_->failure);
  Reconciliation result = impl_->result;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  impl_->observer.Reconciled(result);
  return result;
}

}  // namespace molvera
