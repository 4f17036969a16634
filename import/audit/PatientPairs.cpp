#include "import/audit/PatientPairs.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "access/firebird/IBCursor.h"
#include "access/firebird/IBTransaction.h"
#include "import/source/PatientSelection.h"

namespace molvera::audit {

std::vector<ArchivePatient> ReadArchivePatients(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges) {
  std::vector<ArchivePatient> patients;
  if (ranges.empty()) return patients;
  // A range at a time, in code order, through one select prepared once.
  std::vector<CodeRange> ordered = ranges;
  std::sort(ordered.begin(), ordered.end(), [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  for (const CodeRange& r : ordered) {
    ib::TIBCursor read(archive, tr,
                       "select CODICE_CLIENTE, OLDCOD, COGNOME, NOME from ANAGRAFICA where CODICE_CLIENTE between ? and ? "
                       "order by CODICE_CLIENTE",
                       {Variant(r.first), Variant(r.last)});
    while (read.Next()) {
      ArchivePatient p;
      p.code = read.Value(0).AsInteger();
      try {
        p.oldCode = read.Value(1).IsNull() ? 0 : read.Value(1).AsInteger();
      } catch (const std::exception&) {
      }
      p.surname = read.Value(2).AsString();
      p.name = read.Value(3).AsString();
      patients.push_back(std::move(p));
    }
  }
  tr.Commit();
  return patients;
}

PatientMatcher::PatientMatcher(paradox::TTable& patients) {
  const auto text = [&patients](const char* column) {
    try {
      const paradox::TField* f = patients.FindField(column);
      return f ? f->AsString() : std::string();
    } catch (const std::exception&) {
      return std::string();
    }
  };
  for (patients.First(); !patients.Eof(); patients.Next()) {
    if (SelectPatient(patients) != PatientSelection::Taken) continue;
    const std::int64_t code = patients.FieldByName("Codice Cliente").AsInteger();
    byOldCode_[code].push_back(Entry{patients.CurrentRecord(), text("Cognome"), text("Nome")});
    ++taken_;
  }
  patients.First();
}

PatientPair PatientMatcher::Match(const ArchivePatient& a) {
  PatientPair pair{a.code, std::nullopt, false};
  const auto it = byOldCode_.find(a.oldCode);
  if (it == byOldCode_.end()) return pair;
  Entry* chosen = nullptr;
  for (Entry& e : it->second) {
    if (e.paired) continue;
    if (!chosen) chosen = &e;
    if (e.surname == a.surname && e.name == a.name) {
      chosen = &e;
      break;
    }
  }
  if (chosen) {
    chosen->paired = true;
    pair.record = chosen->record;
    pair.sameName = chosen->surname == a.surname && chosen->name == a.name;
  }
  return pair;
}

std::vector<std::size_t> PatientMatcher::Absent() const {
  std::vector<std::size_t> absent;
  for (const auto& [code, entries] : byOldCode_)
    for (const Entry& e : entries)
      if (!e.paired) absent.push_back(e.record);
  std::sort(absent.begin(), absent.end());
  return absent;
}

PatientPairs PairPatients(paradox::TTable& patients, const std::vector<ArchivePatient>& archived) {
  PatientMatcher matcher(patients);
  PatientPairs pairs;
  for (const ArchivePatient& a : archived) pairs.archive.push_back(matcher.Match(a));
  pairs.absent = matcher.Absent();
  pairs.taken = matcher.Taken();
  return pairs;
}

}  // namespace molvera::audit
