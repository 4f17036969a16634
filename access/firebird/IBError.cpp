#include "access/firebird/IBError.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cerrno>

namespace molvera::ib {
namespace {

// A full disk as a POSIX system says it (Linux's numbers where the client's system has none of its
// own) and as Windows says it (ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL).
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = 122;
#endif
constexpr std::initializer_list<int> kPosixDiskFull = {ENOSPC, EFBIG, kQuotaExceeded};
constexpr std::initializer_list<int> kWin32DiskFull = {39, 112};

bool AnyOf(const std::vector<int>& codes, std::initializer_list<int> wanted) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](int c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); });
}

}  // namespace

std::optional<std::string> IBError::DatabaseUnusable() const {
  const auto has = [this](std::initializer_list<int> wanted) { return AnyOf(codes_.gds, wanted); };
  // A write the system cut short without an error (code 0) is a full disk too.
  const bool shortWrite = has({isc_io_write_err}) && (AnyOf(codes_.posix, {0}) || AnyOf(codes_.win32, {0}));
  if (AnyOf(codes_.posix, kPosixDiskFull) || AnyOf(codes_.win32, kWin32DiskFull) || shortWrite)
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
