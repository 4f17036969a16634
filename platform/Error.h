#pragma once
// The one exception type of the program: its text is meant for the user and says what to do.

#include <stdexcept>
#include <string>

namespace molvera {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A value that cannot be read as the wanted type.
class ConversionError : public Error {
 public:
  using Error::Error;
};

}  // namespace molvera
