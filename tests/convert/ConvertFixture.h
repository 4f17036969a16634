#pragma once
// A fresh installation (every target database made by schema/) in a temporary program folder,
// opened as the window opens it, with the conversions' objects and scripted dialogs; and small
// helpers to write Paradox sources and read target tables.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/firebird/IBDataSet.h"
#include "access/firebird/IBScript.h"
#include "access/firebird/IBTransaction.h"
#include "access/paradox/TableWriter.h"
#include "convert/ConversionObjects.h"
#include "platform/ProgramFolder.h"
#include "platform/ScriptedDialogs.h"
#include "schema/TargetSchema.h"
#include "target/dbNameUtils.h"
#include "tests/support/QueryText.h"

namespace molvera::testing {

using Row = std::vector<Variant>;
using Kind = ScriptedDialogs::Kind;

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = std::filesystem::temp_directory_path() /
            ("molvera-convert-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "sorgente");
    program_ = root_ / "programma";
    schema::CreateInstallation(program_);
    SetProgramFolder(program_);
    target_ = std::make_unique<TargetConnections>();
    OpenTargetConfiguration(*target_);
    objects_ = std::make_unique<ConversionObjects>(*target_);
  }

  void TearDown() override {
    objects_.reset();
    target_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The source installation folder of the tests.
  std::filesystem::path Source() const { return root_ / "sorgente"; }

  static void WriteTable(const std::filesystem::path& file, std::vector<paradox::FieldDef> fields,
                         const std::vector<Row>& rows) {
    std::filesystem::create_directories(file.parent_path());
    paradox::TableWriter writer(file, std::move(fields));
    for (const Row& row : rows) writer.Append(row);
    writer.Close();
  }

  // Runs statements on a database in a transaction of their own, committed.
  static void Execute(ib::TIBDatabase& database, const std::vector<std::string>& lines) {
    const bool wasConnected = database.Connected();
    database.Open();
    ib::TIBTransaction transaction;
    transaction.DefaultDatabase = &database;
    ib::TIBScript script;
    script.Database = &database;
    script.Transaction = &transaction;
    script.Script = lines;
    script.ExecuteScript();
    if (transaction.Active()) transaction.Commit();
    if (!wasConnected) database.Close();
  }

  // The rows of a select, each value as text ("<null>" for null), read in a transaction of their own.
  static std::vector<std::vector<std::string>> Query(ib::TIBDatabase& database, const std::string& select) {
    return testing::QueryText(database, select, "<null>");
  }

  ib::TIBDatabase& Config() { return target_->IBDatabaseConfig; }
  ib::TIBDatabase& AgendaDb() { return target_->IBDatabaseAg; }

  std::filesystem::path root_;
  std::filesystem::path program_;
  std::unique_ptr<TargetConnections> target_;
  std::unique_ptr<ConversionObjects> objects_;
  ScriptedDialogs dialogs_;
};

}  // namespace molvera::testing
