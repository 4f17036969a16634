/*
 * Reads archive patients from ANAGRAFICA and pairs each one with a source patient row that the
 * walk takes. The matcher loads the taken rows once, sorted by old code. Each Match call claims at
 * most one unclaimed row, so the order in which archive patients are matched decides which of a
 * repeated code's rows goes to which patient. Rows never claimed are reported as absent once
 * matching is done.
 */
#include "import/audit/PatientPairs.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

#include "access/firebird/IBCursor.h"
#include "access/firebird/IBTransaction.h"
#include "import/source/PatientSelection.h"
#include "platform/Text.h"

namespace molvera::audit {

namespace {

// Each row of ANAGRAFICA in the codes of `ranges`, a range at a time, in code order, through one
// select prepared once.
void EachArchivePatient(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges, const std::string& columns,
                        const std::function<void(const ib::TIBCursor&)>& row) {
  // With no ranges, no transaction is started and nothing is read.
  if (ranges.empty()) return;
  std::vector<CodeRange> ordered = ranges;
  // Ranges are taken by their first code and each is read in code order, so rows arrive in code
  // order when the ranges do not overlap.
  std::sort(ordered.begin(), ordered.end(), [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
  // One read-committed, no-wait transaction serves every range and is committed only after all of
  // them are read.
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  for (const CodeRange& r : ordered) {
    ib::TIBCursor read(archive, tr,
                       "select " + columns + " from ANAGRAFICA where CODICE_CLIENTE between ? and ? order by CODICE_CLIENTE",
                       {Variant(r.first), Variant(r.last)});
    while (read.Next()) row(read);
  }
  tr.Commit();
}

}  // namespace

std::vector<ArchivePatient> ReadArchivePatients(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges) {
  std::vector<ArchivePatient> patients;
  EachArchivePatient(archive, ranges, "CODICE_CLIENTE, OLDCOD, COGNOME, NOME", [&](const ib::TIBCursor& read) {
    ArchivePatient p;
    p.code = read.Value(0).AsInteger();
    try {
      // A null old code, or one that cannot be read as a number, stays 0.
      p.oldCode = read.Value(1).IsNull() ? 0 : read.Value(1).AsInteger();
    } catch (const std::exception&) {
    }
    p.surname = read.Value(2).AsString();
    p.name = read.Value(3).AsString();
    patients.push_back(std::move(p));
  });
  return patients;
}

std::vector<std::int64_t> ReadArchiveCodes(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges) {
  std::vector<std::int64_t> codes;
  EachArchivePatient(archive, ranges, "CODICE_CLIENTE",
                     [&](const ib::TIBCursor& read) { codes.push_back(read.Value(0).AsInteger()); });
  return codes;
}

namespace {

// Surname and name as one fingerprint, a zero byte between them.
std::uint64_t NamesPrint(const std::string& surname, const std::string& name) {
  // The zero byte keeps surname "AB" with name "C" apart from surname "A" with name "BC".
  return Fingerprint(name, Fingerprint(std::string_view("\0", 1), Fingerprint(surname)));
}

}  // namespace

PatientMatcher::PatientMatcher(paradox::TTable& patients) {
  // A missing or unreadable column reads as empty, so such a row's fingerprint is made from empty
  // names.
  const auto text = [&patients](const char* column) {
    try {
      const paradox::TField* f = patients.FindField(column);
      return f ? f->AsString() : std::string();
    } catch (const std::exception&) {
      return std::string();
    }
  };
  for (patients.First(); !patients.Eof(); patients.Next()) {
    // Only rows SelectPatient takes are entered, and `taken_` counts them.
    if (SelectPatient(patients) != PatientSelection::Taken) continue;
    entries_.push_back(Entry{patients.FieldByName("Codice Cliente").AsInteger(), NamesPrint(text("Cognome"), text("Nome")),
                             static_cast<std::uint32_t>(patients.CurrentRecord())});
    ++taken_;
  }
  // The sort is stable, so rows sharing an old code keep table order, and the first unclaimed one
  // is the earliest in the table.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.oldCode < b.oldCode; });
  patients.First();
}

PatientPair PatientMatcher::Match(const ArchivePatient& a) {
  PatientPair pair{a.code, std::nullopt, false};
  const auto from = std::lower_bound(entries_.begin(), entries_.end(), a.oldCode,
                                     [](const Entry& e, std::int64_t code) { return e.oldCode < code; });
  const std::uint64_t names = NamesPrint(a.surname, a.name);
  Entry* chosen = nullptr;
  // Example: source rows 3 (Rossi) and 9 (Bianchi) share old code 7. An archive Bianchi with old
  // code 7 takes row 9 with sameName; a later Verdi falls back to row 3 with sameName false; a
  // third patient finds nothing and gets no record.
  for (auto e = from; e != entries_.end() && e->oldCode == a.oldCode; ++e) {
    if (e->paired) continue;
    if (!chosen) chosen = &*e;
    if (e->names == names) {
      chosen = &*e;
      break;
    }
  }
  if (chosen) {
    // A row is claimed once: a later archive patient with the same code cannot take it.
    chosen->paired = true;
    pair.record = chosen->record;
    pair.sameName = chosen->names == names;
  }
  return pair;
}

std::vector<std::size_t> PatientMatcher::Absent() const {
  std::vector<std::size_t> absent;
  for (const Entry& e : entries_)
    if (!e.paired) absent.push_back(e.record);
  // Entries are in old-code order, so sorting the record numbers restores table order.
  std::sort(absent.begin(), absent.end());
  return absent;
}

PatientPairs PairPatients(paradox::TTable& patients, const std::vector<ArchivePatient>& archived) {
  PatientMatcher matcher(patients);
  PatientPairs pairs;
  // Patients are matched in the order given, and the fallback to the first unclaimed row depends
  // on that order.
  for (const ArchivePatient& a : archived) pairs.archive.push_back(matcher.Match(a));
  pairs.absent = matcher.Absent();
  pairs.taken = matcher.Taken();
  return pairs;
}

}  // namespace molvera::audit
