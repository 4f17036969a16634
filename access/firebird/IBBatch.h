#pragma once
// One statement (an insert, typically) run for many rows with few calls to the server. The rows
// travel in EXECUTE BLOCK statements of up to RowsPerBlock() rows each, prepared once for the
// connection and kept in its statement cache. Each row runs in a sub-block of its own whose
// WHEN ANY handler undoes that row alone (its own savepoint) and marks it refused, so the rows
// around it are written. A refused row is then run once more on its own, which gives back the
// server's own message (and writes the row, should the refusal not repeat).
//
// The statement is written with ":NAME" parameters, as a dataset's insert is; the block's
// parameters take the types the server gives the statement's own (the target's columns, for an
// insert). A blob value of up to kInlineBlobBytes travels inside the block's message; a longer one
// is written as a blob first. With a returned column, the statement gives back that column's value
// for each row ("insert ... returning KEY": a key drawn by a generator inside the insert).
//
// Runs in Transaction on Database, started when it is not active. The rows run one by one, with the
// same outcomes, on a connection whose BatchBlocks says so (the embedded engine, by default) and
// for a statement the block form cannot carry (the server refuses to prepare its block).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "access/firebird/IBError.h"
#include "platform/Variant.h"

namespace molvera::ib {

class TIBDatabase;
class TIBTransaction;

class TIBBatch {
 public:
  // Longer blob values are written through the blob calls, two waits each.
  static constexpr std::size_t kInlineBlobBytes = 8192;

  // `returning`: the column whose value each row gives back, or "" for none.
  TIBBatch(TIBDatabase& database, TIBTransaction& transaction, std::string text, std::string returning = "");
  ~TIBBatch();
  TIBBatch(const TIBBatch&) = delete;
  TIBBatch& operator=(const TIBBatch&) = delete;

  // The statement's parameter names, each once, in the order of their first appearance: the
  // order of a row's values. Prepares the statement (raises IBError with the server's message).
  const std::vector<std::string>& ParamNames();
  // Rows carried by one block (prepares the statement).
  std::size_t RowsPerBlock();

  struct RowOutcome {
    std::optional<IBError> refused;  // why the row is not written: the server's or the client's words
    Variant returned;                // the returned column's value for a written row
  };
  // Runs the statement for each row in order, values in the order of ParamNames. An error that
  // leaves the database unusable (IBError::DatabaseUnusable) is raised at once: rows of the blocks
  // before it may be written, as they would be row by row.
  std::vector<RowOutcome> Execute(const std::vector<std::vector<Variant>>& rows);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace molvera::ib
