#pragma once
// An error of the target database client: the server's message, with what was being done.

#include <string>

#include "platform/Error.h"

namespace molvera::ib {

class IBError : public Error {
 public:
  IBError(const std::string& message, int gdsCode = 0) : Error(message), gdsCode_(gdsCode) {}
  // The first ISC status code of the server's error, 0 when the error is the client's own.
  int gdsCode() const { return gdsCode_; }

 private:
  int gdsCode_;
};

}  // namespace molvera::ib
