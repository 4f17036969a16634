#pragma once
// A statement prepared once and run many times with values in the order of its '?' markers,
// without a dataset's buffered rows: rows written in bulk, such as the benchmark's floor. Each run
// is in Transaction on Database, started when it is not active, so the transaction may end and
// start again between runs. A statement that a definition script or a new connection has freed
// is prepared again when it next runs.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/Variant.h"

namespace molvera::ib {

class TIBDatabase;
class TIBTransaction;
namespace fb { struct Prepared; }

class TIBPreparedStatement {
 public:
  // Raises IBError with the server's message and the statement.
  TIBPreparedStatement(TIBDatabase& database, TIBTransaction& transaction, std::string text);
  ~TIBPreparedStatement();
  TIBPreparedStatement(const TIBPreparedStatement&) = delete;
  TIBPreparedStatement& operator=(const TIBPreparedStatement&) = delete;

  std::size_t ParamCount() const;
  // Runs it with one value per marker, each converted to its parameter's type, and gives back
  // the first row it returns (an insert's "returning" values, a select's first row) or nothing.
  // Raises IBError naming the statement's table and, for a value that does not fit, its position.
  std::vector<Variant> Execute(const std::vector<Variant>& values);

 private:
  TIBDatabase& database_;
  TIBTransaction& transaction_;
  std::string text_;
  std::string what_;  // how errors name the statement
  std::shared_ptr<fb::Prepared> prepared_;
};

}  // namespace molvera::ib
