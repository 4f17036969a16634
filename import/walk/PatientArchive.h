#pragma once
// Where the target patient archive lies, as the path aliases need it: the server and the file
// path of the connection string the import writes through.

#include <string>

#include "access/firebird/IBDatabase.h"
#include "alias/TAlias.h"

namespace molvera {

// The archive named by a connection string (a malformed one raises the client layer's error).
ArchiveLocation PatientArchiveLocation(const std::string& connectionString);

// Asked when a conversion first needs it: the archive `IBDbPaz` is pointed at at that moment.
TAlias::ArchiveLocator PatientArchiveLocator(const ib::TIBDatabase& IBDbPaz);

}  // namespace molvera
