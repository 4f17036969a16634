#pragma once
// An error of the target database client: the server's message, with what was being done, and
// the status codes the server gave with it.

#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace molvera::ib {

// The codes of a failed call's status: the ISC codes in order, and any operating-system error
// numbers among them, as the system that met the error gives them: errno values of a POSIX system
// (isc_arg_unix), Win32 codes of a Windows one (isc_arg_win32), whichever the client runs on.
struct StatusCodes {
  std::vector<int> gds;
  std::vector<int> posix;
  std::vector<int> win32;
};

class IBError : public Error {
 public:
  IBError(const std::string& message, int gdsCode = 0) : Error(message) {
    if (gdsCode != 0) codes_.gds.push_back(gdsCode);
  }
  IBError(const std::string& message, StatusCodes codes) : Error(message), codes_(std::move(codes)) {}

  // The first ISC status code of the server's error, 0 when the error is the client's own.
  int gdsCode() const { return codes_.gds.empty() ? 0 : codes_.gds.front(); }
  const StatusCodes& codes() const { return codes_; }
  // The same error with what the caller was doing in front of its message.
  IBError Within(const std::string& what) const { return IBError(what + ": " + this->what(), codes_); }

  // When the error means the database itself is gone or can take no more work (the connection
  // lost or shut down, the server gone, the disk full, the file read-only, damaged or unreadable),
  // what happened, in Italian; nothing for an error of one statement or one row.
  std::optional<std::string> DatabaseUnusable() const;

  // The error of a failed call as the user is told it: what was being done, what the codes mean
  // for the cases users meet (file missing, no permission, archive in use by another program,
  // wrong password, disk full, server unreachable), then the server's own words on a line of
  // their own. `file` is the database file on this machine, to name the program that holds it.
  static IBError FromServer(const std::string& what, const std::string& serverMessage, StatusCodes codes,
                            const std::string& file = "");

 private:
  StatusCodes codes_;
};

}  // namespace molvera::ib
