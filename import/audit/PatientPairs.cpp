#include "import/audit/PatientPairs.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "access/firebird/IBCursor.h"
#include "access/firebird/IBTransaction.h"
#include "import/source/PatientSelection.h"

namespace molvera::audit {

std::vector<ArchivePatient> ReadArchivePatients(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges) {
  std::string where;
  for (const CodeRange& r : ranges)
    where += (where.empty() ? "" : " or ") + std::string("CODICE_CLIENTE between ") + std::to_string(r.first) +
             " and " + std::to_string(r.last);
  std::vector<ArchivePatient> patients;
  if (where.empty()) return patients;
  ib::TIBTransaction tr;
  tr.DefaultDatabase = &archive;
  tr.Params = {"read_committed", "rec_version", "nowait"};
  {
    ib::TIBCursor read(archive, tr,
                       "select CODICE_CLIENTE, OLDCOD, COGNOME, NOME from ANAGRAFICA where " + where +
                           " order by CODICE_CLIENTE");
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

PatientPairs PairPatients(paradox::TTable& patients, const std::vector<ArchivePatient>& archived) {
  struct Entry {
    std::size_t record;
    std::string surname, name;
    bool paired = false;
  };
  std::unordered_map<std::int64_t, std::vector<Entry>> taken;
  PatientPairs pairs;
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
    taken[code].push_back(Entry{patients.CurrentRecord(), text("Cognome"), text("Nome")});
    ++pairs.taken;
  }
  for (const ArchivePatient& a : archived) {
    PatientPair pair{a.code, std::nullopt, false};
    if (const auto it = taken.find(a.oldCode); it != taken.end()) {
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
    }
    pairs.archive.push_back(pair);
  }
  for (const auto& [code, entries] : taken)
    for (const Entry& e : entries)
      if (!e.paired) pairs.absent.push_back(e.record);
  std::sort(pairs.absent.begin(), pairs.absent.end());
  patients.First();
  return pairs;
}

}  // namespace molvera::audit
