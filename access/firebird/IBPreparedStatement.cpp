#include "access/firebird/IBPreparedStatement.h"

#include "access/firebird/FbClient.h"
#include "access/firebird/SqlText.h"

using namespace Firebird;

namespace molvera::ib {

namespace {

std::string DescribeParam(std::size_t index) { return "il parametro numero " + std::to_string(index + 1); }

}  // namespace

TIBPreparedStatement::TIBPreparedStatement(TIBDatabase& database, TIBTransaction& transaction, std::string text)
    : database_(database), transaction_(transaction), text_(std::move(text)) {
  const std::string table = sql::TableOf(text_);
  what_ = table.empty() ? "Impossibile eseguire l'istruzione \"" + text_ + "\""
                        : "Impossibile eseguire l'istruzione sulla tabella " + table;
  const std::string failed = "Impossibile preparare l'istruzione \"" + text_ + "\"";
  try {
    fb::Context ctx = fb::ContextFor(database_, transaction_);
    prepared_ = ctx.db.Prepare(ctx.tra, text_, false);
  } catch (const FbException& e) {
    fb::Raise(e, failed);
  } catch (const IBError& e) {
    throw IBError(failed + ": " + e.what(), e.gdsCode());
  }
}

TIBPreparedStatement::~TIBPreparedStatement() = default;

std::size_t TIBPreparedStatement::ParamCount() const { return prepared_->inputs.size(); }

std::vector<Variant> TIBPreparedStatement::Execute(const std::vector<Variant>& values) {
  try {
    fb::Context ctx = fb::ContextFor(database_, transaction_);
    // A definition script or a closed connection freed it.
    if (!prepared_->stmt) prepared_ = ctx.db.Prepare(ctx.tra, text_, false);
    if (values.size() != prepared_->inputs.size()) {
      throw IBError("servono " + std::to_string(prepared_->inputs.size()) + " valori, ne sono stati dati " +
                    std::to_string(values.size()));
    }
    return fb::Execute(ctx, *prepared_, values, DescribeParam);
  } catch (const FbException& e) {
    fb::Raise(e, what_);
  } catch (const IBError& e) {
    throw IBError(what_ + ": " + e.what(), e.gdsCode());
  }
}

}  // namespace molvera::ib
