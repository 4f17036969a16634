/*
 * Decides whether the current patient row is imported. The row-reading overload reads the code and
 * the surname, turning unreadable values into defaults, and hands them to the pure overload, which
 * checks the code before the surname.
 */
#include "import/source/PatientSelection.h"

#include <exception>

namespace molvera {

PatientSelection SelectPatient(std::int64_t code, bool surnameEmpty) {
  if (code <= 0) return PatientSelection::NonPositiveCode;
  if (surnameEmpty) return PatientSelection::EmptySurname;
  return PatientSelection::Taken;
}

bool HasSurname(paradox::TSourceDataSet& patients) {
  try {
    const paradox::TField* surname = patients.FindField("Cognome");
    // A table with no Cognome column counts as having a surname, so only a present, empty surname
    // excludes a row.
    return !surname || !surname->AsString().empty();
  } catch (const std::exception&) {
    return true;
  }
}

PatientSelection SelectPatient(paradox::TSourceDataSet& patients) {
  std::int64_t code = 0;
  try {
    const paradox::TField* field = patients.FindField("Codice Cliente");
    if (field && !field->IsNull()) code = field->AsInteger();
  } catch (const std::exception&) {
    code = 0;  // a code that cannot be read passes no filter
  }
  return SelectPatient(code, !HasSurname(patients));
}

}  // namespace molvera
