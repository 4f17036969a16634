#pragma once
// Which rows of the patient table the import moves, said once for the walk, the check and the
// reconciliation: a positive "Codice Cliente" (rows of code 0 or below, or none, are the
// practice's suppliers and the like, never walked) and a surname that is not empty (a row without
// one is passed by). A surname that cannot be read does not stop the row.

#include <cstdint>

#include "access/paradox/SourceDataSet.h"

namespace molvera {

// The filter the walk puts on the patient table (and the table carries, switched off).
inline constexpr const char* kPatientFilter = "[codice cliente] > 0";

enum class PatientSelection { Taken, NonPositiveCode, EmptySurname };

PatientSelection SelectPatient(std::int64_t code, bool surnameEmpty);

// The current row of a patient table: its "Codice Cliente" (null as 0) and its "Cognome".
PatientSelection SelectPatient(paradox::TSourceDataSet& patients);

// The surname part alone, for a walk the filter has already kept to positive codes.
bool HasSurname(paradox::TSourceDataSet& patients);

}  // namespace molvera
