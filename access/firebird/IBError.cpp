#include "access/firebird/IBError.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <cerrno>

#include "platform/FileSystem.h"

namespace molvera::ib {
namespace {

// A full disk as a POSIX system says it (Linux's numbers where the client's system has none of its
// own) and as Windows says it (ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL); the same for the other
// cases users meet.
#ifdef EDQUOT
constexpr int kQuotaExceeded = EDQUOT;
#else
constexpr int kQuotaExceeded = 122;
#endif
constexpr std::initializer_list<int> kPosixDiskFull = {ENOSPC, EFBIG, kQuotaExceeded};
constexpr std::initializer_list<int> kWin32DiskFull = {39, 112};
constexpr std::initializer_list<int> kPosixInUse = {EAGAIN, EBUSY, ETXTBSY};
constexpr std::initializer_list<int> kWin32InUse = {32, 33};  // sharing and lock violations
constexpr std::initializer_list<int> kPosixDenied = {EACCES, EPERM};
constexpr std::initializer_list<int> kWin32Denied = {5};
constexpr std::initializer_list<int> kPosixMissing = {ENOENT};
constexpr std::initializer_list<int> kWin32Missing = {2, 3};  // file, path not found
constexpr std::initializer_list<int> kPosixUnreachable = {ECONNREFUSED, EHOSTUNREACH, ENETUNREACH, ETIMEDOUT};
constexpr std::initializer_list<int> kWin32Unreachable = {10060, 10061, 10065, 10051};

bool AnyOf(const std::vector<int>& codes, std::initializer_list<int> wanted) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](int c) { return std::find(wanted.begin(), wanted.end(), c) != wanted.end(); });
}

bool HasGds(const StatusCodes& codes, std::initializer_list<int> wanted) { return AnyOf(codes.gds, wanted); }

// The system's error, in the numbers of either system.
bool HasSystem(const StatusCodes& codes, std::initializer_list<int> posix, std::initializer_list<int> win32) {
  return AnyOf(codes.posix, posix) || AnyOf(codes.win32, win32);
}

std::string InUseBy(const std::string& file) {
  const std::vector<std::string> programs = file.empty() ? std::vector<std::string>{} : fs::ProgramsUsing(file);
  std::string text = "l'archivio è aperto da un altro programma";
  for (std::size_t i = 0; i < programs.size(); ++i) text += (i > 0 ? ", " : ": ") + programs[i];
  return text + ".\nChiuderlo (per esempio la finestra di importazione o Molvera) e riprovare.";
}

// The Italian for the cases users meet; nothing for the others, whose words are the server's.
std::optional<std::string> UserReason(const StatusCodes& codes, const std::string& file) {
  if (HasGds(codes, {isc_login})) return "nome utente o password errati: controllare user e pwd in config.ini";
  if (HasGds(codes, {isc_instance_conflict, isc_already_opened}) || HasSystem(codes, kPosixInUse, kWin32InUse))
    return InUseBy(file);
  if (HasSystem(codes, kPosixDiskFull, kWin32DiskFull)) return "spazio esaurito sul disco";
  if (HasSystem(codes, kPosixDenied, kWin32Denied))
    return "permesso negato: controllare i permessi del file e della sua cartella";
  if (HasSystem(codes, kPosixMissing, kWin32Missing) && HasGds(codes, {isc_io_error, isc_io_open_err}))
    return "il file non esiste: controllare la cartella di Molvera e la chiave File di config.ini";
  if (HasGds(codes, {isc_network_error, isc_net_connect_err, isc_net_connect_listen_err}) ||
      HasSystem(codes, kPosixUnreachable, kWin32Unreachable))
    return "il server del database non risponde: controllare che Firebird sia avviato e che host in config.ini "
           "sia giusto";
  return std::nullopt;
}

// The server's message on one line: its own lines ("-No such file or directory") joined.
std::string OneLine(std::string text) {
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, " ");
  return text;
}

}  // namespace

IBError IBError::FromServer(const std::string& what, const std::string& serverMessage, StatusCodes codes,
                            const std::string& file) {
  const std::optional<std::string> reason = UserReason(codes, file);
  if (!reason) return IBError(what + ": " + serverMessage, std::move(codes));
  return IBError(what + ": " + *reason + "\nMessaggio del database: " + OneLine(serverMessage), std::move(codes));
}

std::optional<std::string> IBError::DatabaseUnusable() const {
  const auto has = [this](std::initializer_list<int> wanted) { return HasGds(codes_, wanted); };
  // A write the system cut short without an error (code 0) is a full disk too.
  const bool shortWrite = has({isc_io_write_err}) && HasSystem(codes_, {0}, {0});
  if (HasSystem(codes_, kPosixDiskFull, kWin32DiskFull) || shortWrite)
    return "Spazio esaurito sul disco dell'archivio di destinazione";
  if (has({isc_shutdown, isc_att_shutdown, isc_shutdown_timeout}))
    return "L'archivio di destinazione è stato chiuso dal server (arresto o spegnimento del database)";
  if (has({isc_network_error, isc_net_read_err, isc_net_write_err, isc_conn_lost, isc_lost_db_connection,
           isc_unavailable, isc_bad_db_handle}))
    return "La connessione con l'archivio di destinazione si è interrotta (server non raggiungibile o arrestato)";
  if (has({isc_read_only_database, isc_read_only}))
    return "L'archivio di destinazione è in sola lettura";
  if (has({isc_db_corrupt, isc_bug_check, isc_bad_db_format}))
    return "L'archivio di destinazione è danneggiato";
  if (has({isc_io_error, isc_io_write_err, isc_io_read_err, isc_io_open_err, isc_io_create_err, isc_sys_request}))
    return "Errore di lettura o scrittura del file dell'archivio di destinazione";
  return std::nullopt;
}

}  // namespace molvera::ib
