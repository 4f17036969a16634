/*
 * Splits the target archive's connection string into server and file path, either at once or
 * through a locator read later.
 */
#include "import/walk/PatientArchive.h"

#include "target/dbNameUtils.h"

namespace molvera {

ArchiveLocation PatientArchiveLocation(const std::string& connectionString) {
  const ConnectionStringParts parts = SplitConnectionString(connectionString);
  return ArchiveLocation{parts.server, parts.path};
}

TAlias::ArchiveLocator PatientArchiveLocator(const ib::TIBDatabase& IBDbPaz) {
  // Captures the database by reference, so it must outlive the locator and each call reads its
  // current DatabaseName.
  return [&IBDbPaz] { return PatientArchiveLocation(IBDbPaz.DatabaseName); };
}

}  // namespace molvera
