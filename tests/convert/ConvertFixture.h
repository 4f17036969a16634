#pragma once
// A fresh installation (every target database made by schema/) in a temporary program folder,
// opened as the window opens it, with the conversions' objects and scripted dialogs; and small
// helpers to write Paradox sources and read target tables.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Installation.h"
#include "convert/ConversionObjects.h"
#include "platform/ProgramFolder.h"
#include "schema/TargetSchema.h"
#include "target/dbNameUtils.h"
#include "tests/support/ParadoxTables.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TargetDatabase.h"
#include "tests/support/TestFolder.h"

namespace molvera::testkit {

using Kind = ScriptedDialogs::Kind;

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root_ / "sorgente");
    program_ = root_ / "programma";
    testkit::MakeInstallation(program_);
    SetProgramFolder(program_);
    target_ = std::make_unique<TargetConnections>();
    OpenTargetConfiguration(*target_);
    objects_ = std::make_unique<ConversionObjects>(*target_);
  }

  void TearDown() override {
    objects_.reset();
    target_.reset();
  }

  // The source installation folder of the tests.
  std::filesystem::path Source() const { return root_ / "sorgente"; }

  // The rows of a select, each value as text ("<null>" for null), read in a transaction of their own.
  static std::vector<std::vector<std::string>> Query(ib::TIBDatabase& database, const std::string& select) {
    return QueryText(database, select, "<null>");
  }

  ib::TIBDatabase& Config() { return target_->IBDatabaseConfig; }
  ib::TIBDatabase& AgendaDb() { return target_->IBDatabaseAg; }

  TestFolder root_;
  std::filesystem::path program_;
  std::unique_ptr<TargetConnections> target_;
  std::unique_ptr<ConversionObjects> objects_;
  ScriptedDialogs dialogs_;
};

}  // namespace molvera::testkit
