#include "access/firebird/IBError.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cerrno>

namespace molvera::ib {

std::optional<std::string> IBError::DatabaseUnusable() const {
  const auto has = [this](std::initializer_list<long> wanted) {
    return std::any_of(codes_.gds.begin(), codes_.gds.end(),
                       [&](int c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); });
  };
  const auto system = [this](int error) {
    return std::find(codes_.system.begin(), codes_.system.end(), error) != codes_.system.end();
  };
  // A write the system cut short without an error (errno 0) is a full disk too.
  if (system(ENOSPC) || system(EFBIG) || system(EDQUOT) || (has({isc_io_write_err}) && system(0)))
    return "Spazio esaurito sul disco dell'archivio di destinazione";
  if (has({isc_shutdown, isc_att_shutdown, isc_shutdown_timeout}))
    return "L'archivio di destinazione \xC3\xA8 stato chiuso dal server (arresto o spegnimento del database)";
  if (has({isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection,
           isc_unavailable, isc_bad_db_handle}))
    return "La connessione con l'archivio di destinazione si \xC3\xA8 interrotta (server non raggiungibile o arrestato)";
  if (has({isc_read_only_database, isc_read_only}))
    return "L'archivio di destinazione \xC3\xA8 in sola lettura";
  if (has({isc_db_corrupt, isc_bug_check, isc_bad_db_format}))
    return "L'archivio di destinazione \xC3\xA8 danneggiato";
  if (has({isc_io_error, isc_io_write_err, isc_io_read_err, isc_io_open_err, isc_io_create_err, isc_sys_request}))
    return "Errore di lettura o scrittura del file dell'archivio di destinazione";
  return std::nullopt;
}

}  // namespace molvera::ib
