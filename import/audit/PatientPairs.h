#pragma once
// The patients of an import in the archive set against the rows of the source's patient table
// that the walk takes: each archive patient with the source row of its old code (OLDCOD), and
// where a code is repeated, with the row of its surname and name. What is left on either side is
// a patient the source does not give, or one the archive does not have. The reconciliation, a
// resumed import and the guard against importing a source twice all pair them this one way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBDatabase.h"
#include "access/paradox/Table.h"
#include "import/audit/ArchiveRows.h"

namespace molvera::audit {

struct ArchivePatient {
  std::int64_t code = 0;
  std::int64_t oldCode = 0;
  std::string surname, name;
};

// ANAGRAFICA's code, old code, surname and name for the codes of `ranges`, in code order.
std::vector<ArchivePatient> ReadArchivePatients(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges);
// Only the codes, in code order.
std::vector<std::int64_t> ReadArchiveCodes(ib::TIBDatabase& archive, const std::vector<CodeRange>& ranges);

struct PatientPair {
  std::int64_t code = 0;                // in the archive
  std::optional<std::size_t> record;    // the source row; none: the source gives no such patient
  bool sameName = false;                // the row's surname and name are the archive's
};

struct PatientPairs {
  std::vector<PatientPair> archive;  // every archive patient, in code order
  std::vector<std::size_t> absent;   // rows the walk takes that no archive patient has, in table order
  std::int64_t taken = 0;            // rows the walk takes
};

PatientPairs PairPatients(paradox::TTable& patients, const std::vector<ArchivePatient>& archived);

// The same pairing one archive patient at a time, for a reconciliation that reads the archive in
// spans of codes as an import commits them: patients given in code order pair as PairPatients
// pairs them.
class PatientMatcher {
 public:
  // Reads the rows the walk takes; leaves the table on its first row.
  explicit PatientMatcher(paradox::TTable& patients);
  PatientPair Match(const ArchivePatient& archived);
  // Rows no patient matched so far, in table order.
  std::vector<std::size_t> Absent() const;
  std::int64_t Taken() const { return taken_; }

 private:
  // One row the walk takes, kept small (a large archive has one per patient): its surname and
  // name only as a fingerprint, which tells the rows of a repeated code apart.
  struct Entry {
    std::int64_t oldCode;
    std::uint64_t names;
    std::uint32_t record;
    bool paired = false;
  };
  std::vector<Entry> entries_;  // by old code, then table order
  std::int64_t taken_ = 0;
};

}  // namespace molvera::audit
