#include "import/walk/GroupWrite.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "access/firebird/IBError.h"
#include "import/rules/RowCopy.h"
#include "import/walk/ImageImport.h"
#include "import/walk/PatientGroup.h"
#include "import/walk/RecordFolderImport.h"
#include "platform/Text.h"

namespace molvera {
namespace {

constexpr const char* kSavepoint = "GRUPPO";

using Failures = std::vector<std::pair<HeldPatient*, std::string>>;

int ColumnOf(ib::TIBDataSet& ds, const char* name) {
  for (int i = 0; i < ds.FieldCount(); ++i)
    if (SameText(ds.Fields(i).FieldName(), name)) return i;
  return -1;
}

void Ready(ib::TIBDataSet& ds) {
  ds.CachedUpdates = false;
  if (!ds.Active()) ds.OpenEmpty();
}

std::vector<HeldPatient*> Living(std::vector<HeldPatient>& patients) {
  std::vector<HeldPatient*> live;
  for (HeldPatient& p : patients)
    if (p.failure.empty()) live.push_back(&p);
  return live;
}

// A patient left out: told, its row counts and copied pictures taken back.
void LeaveOut(ImportContext& ctx, HeldPatient& p, const std::string& reason) {
  p.failure = reason.empty() ? "errore sconosciuto" : reason;
  SubtractRowCounts(ctx.counts, p.counted);
  for (const HeldImage& image : p.images)
    if (!image.copiedFile.empty()) ctx.copiedPictures.Discard(image.copiedFile);
  ++ctx.counts.patientsFailed;
  ctx.observer.PatientFailed(p.patient, p.failure);
}

// Anagrafica: each patient gets its code. A row refused with its opening date is written again as
// the copy left it; a row refused as it stands leaves its patient out at once, nothing else of
// its being written yet.
void WriteMasters(ImportContext& ctx, const std::vector<HeldPatient*>& live) {
  ib::TIBDataSet& an = ctx.target.IBAN;
  Ready(an);
  const int key = ColumnOf(an, "CODICE_CLIENTE"), date = ColumnOf(an, "INTRO_DATE");
  std::vector<HeldRow> rows;
  for (HeldPatient* p : live) rows.push_back(p->master);
  std::vector<bool> refused(live.size(), false);
  std::vector<std::size_t> again;
  std::vector<HeldRow> withoutDate;
  std::vector<std::string> firstRefusal;
  for (const auto& failure : an.InsertRows(rows)) {
    refused[failure.index] = true;
    HeldPatient& p = *live[failure.index];
    if (!p.introDateWritten || date < 0) {
      LeaveOut(ctx, p, failure.error.what());
      continue;
    }
    again.push_back(failure.index);
    withoutDate.push_back(p.master);
    withoutDate.back()[date] = p.introDateCopied;
    firstRefusal.push_back(failure.error.what());
  }
  std::vector<bool> refusedAgain(again.size(), false);
  for (const auto& failure : an.InsertRows(withoutDate)) {
    refusedAgain[failure.index] = true;
    LeaveOut(ctx, *live[again[failure.index]], failure.error.what());
  }
  for (std::size_t i = 0; i < again.size(); ++i) {
    if (refusedAgain[i]) continue;
    HeldPatient& p = *live[again[i]];
    p.introDateWritten = false;
    p.master = std::move(withoutDate[i]);
    ++ctx.counts.columnsDropped;
    ctx.observer.ColumnDropped(p.patient, "Anagrafica", "INTRO_DATE", "", firstRefusal[i]);
    refused[again[i]] = false;
    rows[again[i]] = p.master;
  }
  for (std::size_t i = 0; i < live.size(); ++i) {
    if (refused[i]) continue;
    live[i]->master = std::move(rows[i]);
    live[i]->code = static_cast<std::int32_t>(live[i]->master.at(key).AsInteger());
  }
}

// Every row of the patient takes its code in place of the stand-in.
void GiveCodes(ImportContext& ctx, HeldPatient& p) {
  ImportTargets& t = ctx.target;
  const auto give = [&p](HeldRow& row, int column) {
    if (column < 0 || column >= static_cast<int>(row.size())) return;
    Variant& value = row[column];
    if (value.kind() == Variant::Kind::Integer && value.AsInteger() == p.standIn) value = Variant(std::int64_t{p.code});
  };
  const int cart = ColumnOf(t.IBCart, "CODICE_CLIENTE"), cont = ColumnOf(t.IBCont, "CODICE_CLIENTE"),
            clin = ColumnOf(t.IBClin, "CODICE_CLIENTE"), anam = ColumnOf(t.IBAnam, "CODICE_CLIENTE"),
            img = ColumnOf(t.IBImg, "CODICE_CLIENTE");
  for (HeldFolder& f : p.folders) {
    give(f.folder, cart);
    give(f.sources.folder, cart);
    for (HeldRow& row : f.movements) give(row, cont);
    for (HeldRow& row : f.clinical) give(row, clin);
  }
  if (p.anamnesis) give(*p.anamnesis, anam);
  for (HeldImage& image : p.images) {
    give(image.row, img);
    give(image.asCopied, img);
  }
}

// The movements (or clinical rows) of every folder: each refused one is reported, as a row
// refused on its own is, and taken out of its folder. Gives, for each folder with refused rows,
// their places among the rows it held.
std::map<HeldFolder*, std::vector<std::size_t>> WriteFolderRows(ImportContext& ctx, ib::TIBDataSet& ds,
                                                                 const std::vector<HeldPatient*>& live,
                                                                 bool movements) {
  struct Place {
    HeldPatient* patient;
    HeldFolder* folder;
    std::size_t index;
  };
  Ready(ds);
  std::vector<Place> places;
  std::vector<HeldRow> rows;
  for (HeldPatient* p : live)
    for (HeldFolder& f : p->folders) {
      std::vector<HeldRow>& held = movements ? f.movements : f.clinical;
      for (std::size_t i = 0; i < held.size(); ++i) {
        places.push_back({p, &f, i});
        rows.push_back(std::move(held[i]));
      }
    }
  std::map<HeldFolder*, std::vector<std::size_t>> refused;
  const std::string table = TargetTableName(ds);
  for (const auto& failure : ds.InsertRows(rows)) {
    const Place& at = places[failure.index];
    refused[at.folder].push_back(at.index);
    rows[failure.index].clear();
    ImportCounts& counts = ctx.counts;
    ImportCounts& own = at.patient->counted;
    if (movements) {
      --counts.movementsImported;
      --own.movementsImported;
      const std::int64_t textLeftOut = at.folder->sources.invoiceTextsLeftOut.at(at.index);
      counts.invoiceDescriptionsLeftOut -= textLeftOut;
      own.invoiceDescriptionsLeftOut -= textLeftOut;
    } else {
      --counts.clinicalRowsImported;
      --own.clinicalRowsImported;
    }
    ++counts.rowsDropped;
    ctx.observer.RowDropped(at.patient->patient, table,
                            movements ? at.folder->sources.movementsFolder : at.folder->sources.clinicalFolder,
                            failure.error.what());
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    std::vector<HeldRow>& held = movements ? places[i].folder->movements : places[i].folder->clinical;
    held[places[i].index] = std::move(rows[i]);
  }
  for (HeldPatient* p : live)
    for (HeldFolder& f : p->folders) {
      std::vector<HeldRow>& held = movements ? f.movements : f.clinical;
      if (movements) {
        std::vector<std::int64_t> texts;
        for (std::size_t i = 0; i < held.size(); ++i)
          if (!held[i].empty()) texts.push_back(f.sources.invoiceTextsLeftOut[i]);
        f.sources.invoiceTextsLeftOut = std::move(texts);
      }
      std::erase_if(held, [](const HeldRow& row) { return row.empty(); });
    }
  return refused;
}

// A step of one patient that must not leave half of it: the patient is left out when it fails.
template <typename Step>
void ForThePatient(ImportContext& ctx, HeldPatient& p, Failures& fatal, Step step) {
  ctx.patient = p.patient;
  ctx.NewPatientCode = p.code;
  try {
    step();
  } catch (const ib::IBError& e) {
    if (e.DatabaseUnusable()) throw;
    fatal.emplace_back(&p, e.what());
  } catch (const std::exception& e) {
    fatal.emplace_back(&p, e.what());
  }
}

// Rows the archive must take whole, one of each patient's at a time or all of them: a refusal
// leaves its patient out.
void WriteWhole(ib::TIBDataSet& ds, std::vector<std::pair<HeldPatient*, HeldRow*>> rows, Failures& fatal) {
  if (rows.empty()) return;
  Ready(ds);
  std::vector<HeldRow> values;
  for (const auto& [p, row] : rows) values.push_back(*row);
  for (const auto& failure : ds.InsertRows(values)) fatal.emplace_back(rows[failure.index].first, failure.error.what());
}

// One writing of the patients still in: gives those that must be left out whole (their rows are
// then undone with the rest of the writing).
Failures WritePass(ImportContext& ctx, std::vector<HeldPatient*> live) {
  ImportTargets& t = ctx.target;
  WriteMasters(ctx, live);
  std::erase_if(live, [](const HeldPatient* p) { return !p->failure.empty(); });
  for (HeldPatient* p : live) GiveCodes(ctx, *p);

  const auto refusedMovements = WriteFolderRows(ctx, t.IBCont, live, true);
  const auto refusedClinical = WriteFolderRows(ctx, t.IBClin, live, false);
  Failures fatal;
  static const std::vector<std::size_t> none;
  for (HeldPatient* p : live)
    for (HeldFolder& f : p->folders) {
      const auto clinical = refusedClinical.find(&f);
      if (!refusedMovements.count(&f) && clinical == refusedClinical.end()) continue;
      ForThePatient(ctx, *p, fatal, [&] {
        WorkOutWrittenFolderAgain(ctx, f, clinical == refusedClinical.end() ? none : clinical->second);
      });
    }
  for (HeldPatient* p : live)
    for (HeldFolder& f : p->folders)
      if (f.byDueDates && !f.settled) ForThePatient(ctx, *p, fatal, [&] { SettleWrittenFolderBalance(ctx, f); });

  std::vector<std::pair<HeldPatient*, HeldRow*>> folders, anamneses;
  for (HeldPatient* p : live) {
    for (HeldFolder& f : p->folders) folders.emplace_back(p, &f.folder);
    if (p->anamnesis) anamneses.emplace_back(p, &*p->anamnesis);
  }
  WriteWhole(t.IBCart, folders, fatal);
  WriteWhole(t.IBAnam, anamneses, fatal);
  if (!fatal.empty()) return fatal;
  if (ctx.options.importImages) WriteHeldImages(ctx, live);
  return fatal;
}

}  // namespace

void WriteHeldPatients(ImportContext& ctx, std::vector<HeldPatient>& patients) {
  // Each patient's replaced characters were told when its rows were made.
  struct Quiet {
    ib::TIBDatabase& db;
    std::function<void(const std::string&)> tell = std::exchange(db.OnCharacterReplaced, nullptr);
    ~Quiet() { db.OnCharacterReplaced = tell; }
  } quiet{ctx.target.IBDbPaz};
  const SourcePatient inHand = ctx.patient;
  const std::int32_t code = ctx.NewPatientCode;
  ib::TIBTransaction& tr = ctx.target.IBTrPa;
  for (;;) {
    std::vector<HeldPatient*> live = Living(patients);
    if (live.empty()) break;
    tr.Savepoint(kSavepoint);
    Failures fatal = WritePass(ctx, std::move(live));
    if (fatal.empty()) break;
    tr.RollbackToSavepoint(kSavepoint);
    for (auto& [p, reason] : fatal)
      if (p->failure.empty()) LeaveOut(ctx, *p, reason);
  }
  ctx.patient = inHand;
  ctx.NewPatientCode = code;
}

}  // namespace molvera
