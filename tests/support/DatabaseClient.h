#pragma once
// Tests that reach a target database need the Firebird client. Under Wine there is none to load
// (no fbclient.dll for Windows can be had on the build machine), so such tests skip, saying why:
//
//   void SetUp() override { MOLVERA_REQUIRE_DATABASE_CLIENT(); ... }
//
// A test without a fixture of this kind meets the client's own error, which CTest counts as a
// skip on Windows (see cmake/Molvera.cmake).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "access/firebird/IBDatabase.h"
#include "access/firebird/IBError.h"

namespace molvera::testkit {

// Why the client cannot be loaded; nothing when it can.
inline std::optional<std::string> MissingDatabaseClient() {
  try {
    ib::LoadClient();
    return std::nullopt;
  } catch (const ib::IBError& e) {
    return std::string(e.what());
  }
}

}  // namespace molvera::testkit

#define MOLVERA_REQUIRE_DATABASE_CLIENT()                                                     \
  do {                                                                                        \
    if (const auto missing = ::molvera::testkit::MissingDatabaseClient())                     \
      GTEST_SKIP() << "this test needs the Firebird client (fbclient.dll): " << *missing;     \
  } while (false)
