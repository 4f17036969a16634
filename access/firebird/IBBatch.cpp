#include "access/firebird/IBBatch.h"

#include <algorithm>

#include "access/firebird/FbClient.h"
#include "access/firebird/IBDatabase.h"
#include "access/firebird/SqlText.h"
#include "platform/Text.h"

using namespace Firebird;

namespace molvera::ib {
namespace {

// A block's text stays near this size: the server prepares it once, and more rows a block would
// save little once a block carries a few dozen.
constexpr std::size_t kBlockText = 96 * 1024;
constexpr std::size_t kMaxRowsPerBlock = 128;
// The engine clears and copies a block's whole message on each run, blob room included.
constexpr std::size_t kBlockMessage = 512 * 1024;

const char* CharSetName(unsigned id) {
  switch (id) {
    case 0: return "NONE";
    case 1: return "OCTETS";
    case 2: return "ASCII";
    case 3: return "UNICODE_FSS";
    case 4: return "UTF8";
    case 51: return "WIN1250";
    case 52: return "WIN1251";
    case 53: return "WIN1252";
    default: return nullptr;
  }
}

bool PlainIdentifier(const std::string& name) {
  if (name.empty() || !(IsAsciiLetter(name[0]))) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
  });
}

std::string Numeric(int digits, int scale) {
  return "NUMERIC(" + std::to_string(digits) + ", " + std::to_string(-scale) + ")";
}

// The declaration of a value of this description, written out.
std::string TypeText(const fb::Column& c) {
  const char* charSet = CharSetName(c.charSet);
  const int perChar = c.charSet == 4 ? 4 : c.charSet == 3 ? 3 : 1;
  const std::string chars = std::to_string(c.length / perChar);
  switch (c.type) {
    case SQL_TEXT: return "CHAR(" + chars + ")" + (charSet ? std::string(" CHARACTER SET ") + charSet : "");
    case SQL_VARYING: return "VARCHAR(" + chars + ")" + (charSet ? std::string(" CHARACTER SET ") + charSet : "");
    case SQL_SHORT: return c.scale < 0 ? Numeric(4, c.scale) : "SMALLINT";
    case SQL_LONG: return c.scale < 0 ? Numeric(9, c.scale) : "INTEGER";
    case SQL_INT64: return c.scale < 0 ? Numeric(18, c.scale) : "BIGINT";
    case SQL_FLOAT: return "FLOAT";
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return "DOUBLE PRECISION";
    case SQL_TIMESTAMP: return "TIMESTAMP";
    case SQL_TYPE_DATE: return "DATE";
    case SQL_TYPE_TIME: return "TIME";
    case SQL_BOOLEAN: return "BOOLEAN";
    case SQL_BLOB: return "BLOB SUB_TYPE " + std::to_string(c.subType);
    default: throw IBError("Tipo di dato non gestito per " + c.name);
  }
}

// A value typed as the table column it stands for, when the server says which one.
std::string Declaration(const fb::Column& c) {
  if (PlainIdentifier(c.relation) && PlainIdentifier(c.field)) return "TYPE OF COLUMN " + c.relation + "." + c.field;
  return TypeText(c);
}

// The character set a blob's text is written in, when a value of it can travel as text.
const char* InlineCharSet(const fb::Column& c) {
  if (c.type != SQL_BLOB) return nullptr;
  if (c.subType != 1) return "OCTETS";
  // The blob calls store the connection's bytes as they are: so does text of these sets.
  return c.charSet == 0 ? "NONE" : c.charSet == 1 ? "OCTETS" : c.charSet == 53 ? "WIN1252" : nullptr;
}

// The bytes the value takes at most once written (text shrinks from UTF-8 to WIN1252).
std::size_t SizeAtMost(const Variant& v) {
  switch (v.kind()) {
    case Variant::Kind::String: return v.str().size();
    case Variant::Kind::Bytes: return v.bytes().size();
    default: return v.AsString().size();
  }
}

IBError ErrorOf(const FbException& e) { return IBError(fb::MessageOf(e.getStatus()), fb::CodesOf(e.getStatus())); }

}  // namespace

struct TIBBatch::Impl {
  TIBDatabase& db;
  TIBTransaction& tr;
  std::string text;       // as written, without a final ';'
  std::string returning;  // the returned column, or ""

  std::shared_ptr<fb::Prepared> unit;   // the statement for one row
  std::vector<std::string> names;       // each parameter once
  std::vector<std::size_t> valueOf;     // for each marker of `unit`, its value among a row's
  std::vector<const char*> inlineSet;   // for each name, the text form of a blob value, or null

  std::string blockText;  // "" when the rows run one by one
  std::shared_ptr<fb::Prepared> block;
  std::size_t rowsPerBlock = 1;
  std::size_t perSlot = 0;                 // the block's markers for one row
  std::vector<std::size_t> markerOf;       // for each name, its marker within a slot
  bool prepared = false;

  Impl(TIBDatabase& d, TIBTransaction& t, std::string x, std::string r)
      : db(d), tr(t), text(Trim(x)), returning(Trim(r)) {
    while (!text.empty() && text.back() == ';') text.pop_back();
  }

  bool InBlocks() const {
    return db.BatchBlocks == TIBDatabase::Blocks::Always ||
           (db.BatchBlocks == TIBDatabase::Blocks::Auto && db.ThroughServer());
  }

  std::string UnitText() const { return returning.empty() ? text : text + "\nreturning " + returning; }
  std::string Describe(std::size_t name) const { return "il parametro :" + names[name]; }

  void Prepare(fb::Context& ctx) {
    if (prepared && unit->stmt && (blockText.empty() || (block && block->stmt))) return;
    unit = ctx.db.Prepare(ctx.tra, UnitText(), true);
    if (!prepared) Learn();
    block.reset();
    if (!blockText.empty()) {
      try {
        block = ctx.db.Prepare(ctx.tra, blockText, false);
      } catch (const FbException& e) {
        const IBError error = ErrorOf(e);
        if (error.DatabaseUnusable()) throw error;
        blockText.clear();  // the rows go one by one
      }
    }
    prepared = true;
  }

  void Learn() {
    names.clear();
    valueOf.clear();
    inlineSet.clear();
    std::vector<const fb::Column*> columns;
    for (std::size_t i = 0; i < unit->paramNames.size(); ++i) {
      const std::string& name = unit->paramNames[i];
      const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, name); });
      valueOf.push_back(static_cast<std::size_t>(found - names.begin()));
      if (found != names.end()) continue;
      names.push_back(name);
      columns.push_back(&unit->inputs[i]);
      inlineSet.push_back(InlineCharSet(unit->inputs[i]));
    }
    BuildBlockText(columns);
  }

  // EXECUTE BLOCK (U0 SMALLINT = ?, P0_0 ... = ?, ...) RETURNS (E0 SMALLINT, K0 ..., ...) AS
  // BEGIN IF (U0 = 1) THEN BEGIN <statement>; WHEN ANY DO E0 = 1; END ... SUSPEND; END
  void BuildBlockText(const std::vector<const fb::Column*>& columns) {
    std::string key;
    if (!returning.empty()) {
      if (unit->outputs.size() != 1) {
        blockText.clear();
        return;
      }
      key = Declaration(unit->outputs[0]);
    }
    const auto slotName = [](const char* letter, std::size_t slot, std::size_t k) {
      return std::string(letter) + std::to_string(slot) + "_" + std::to_string(k);
    };
    const auto slotText = [&](std::size_t s, std::string& params, std::string& outputs, std::string& body) {
      const std::string n = std::to_string(s);
      params += (s ? ",\n" : "") + std::string("U") + n + " SMALLINT = ?";
      for (std::size_t k = 0; k < names.size(); ++k) {
        params += ", " + slotName("P", s, k) + " " + Declaration(*columns[k]) + " = ?";
        if (inlineSet[k])
          params += ", " + slotName("B", s, k) + " VARCHAR(" + std::to_string(TIBBatch::kInlineBlobBytes) +
                    ") CHARACTER SET " + inlineSet[k] + " = ?";
      }
      outputs += (s ? ", " : "") + std::string("E") + n + " SMALLINT" + (key.empty() ? "" : ", K" + n + " " + key);
      const std::string statement = sql::ReplaceParameters(text, [&](const std::string& name) {
        const std::size_t k = static_cast<std::size_t>(
            std::find_if(names.begin(), names.end(), [&](const std::string& x) { return SameText(x, name); }) -
            names.begin());
        return inlineSet[k] ? "COALESCE(:" + slotName("P", s, k) + ", :" + slotName("B", s, k) + ")"
                            : ":" + slotName("P", s, k);
      });
      body += "IF (U" + n + " = 1) THEN BEGIN\n" + statement + (key.empty() ? "" : "\nRETURNING " + returning + " INTO :K" + n) +
              ";\nWHEN ANY DO E" + n + " = 1;\nEND\n";
    };
    std::string params, outputs, body;
    slotText(0, params, outputs, body);
    perSlot = 1;
    markerOf.clear();
    fb::Status st;
    std::size_t slotMessage = unit->inMeta ? unit->inMeta->getMessageLength(&st) : 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
      markerOf.push_back(perSlot);
      perSlot += inlineSet[k] ? 2 : 1;
      if (inlineSet[k]) slotMessage += TIBBatch::kInlineBlobBytes + 4;
    }
    rowsPerBlock = std::min({kMaxRowsPerBlock, kBlockText / (params.size() + outputs.size() + body.size()),
                             kBlockMessage / std::max<std::size_t>(slotMessage, 1)});
    if (rowsPerBlock < 2) {
      blockText.clear();
      return;
    }
    for (std::size_t s = 1; s < rowsPerBlock; ++s) slotText(s, params, outputs, body);
    blockText = "EXECUTE BLOCK (\n" + params + ")\nRETURNS (" + outputs + ")\nAS\nBEGIN\n" + body + "SUSPEND;\nEND";
  }

  std::vector<Variant> Positional(const std::vector<Variant>& row) const {
    std::vector<Variant> values;
    values.reserve(valueOf.size());
    for (std::size_t v : valueOf) values.push_back(v < row.size() ? row[v] : Variant());
    return values;
  }

  // The row on its own; a refusal is its outcome, an unusable database raises.
  void RunAlone(fb::Context& ctx, const std::vector<Variant>& row, RowOutcome& outcome) {
    try {
      const std::vector<Variant> out =
          fb::Execute(ctx, *unit, Positional(row), [this](std::size_t i) { return Describe(valueOf[i]); });
      outcome.refused.reset();
      if (!returning.empty() && !out.empty()) outcome.returned = out.front();
    } catch (const FbException& e) {
      outcome.refused = ErrorOf(e);
    } catch (const IBError& e) {
      outcome.refused = e;
    }
    if (outcome.refused && outcome.refused->DatabaseUnusable()) throw *outcome.refused;
  }

  // One slot's markers; a value the column cannot take leaves the slot unused and the row refused.
  bool PutRow(fb::Context& ctx, std::size_t slot, const std::vector<Variant>& row, unsigned char* message,
              RowOutcome& outcome) {
    static const Variant null;
    const std::vector<fb::Column>& in = block->inputs;
    const std::size_t first = slot * perSlot;
    try {
      for (std::size_t k = 0; k < names.size(); ++k) {
        const Variant& value = k < row.size() ? row[k] : null;
        const std::size_t marker = first + markerOf[k];
        const bool inlined = inlineSet[k] && !value.IsNull() && SizeAtMost(value) <= TIBBatch::kInlineBlobBytes;
        const auto describe = [this, k](std::size_t) { return Describe(k); };
        fb::PutInput(ctx, in[marker], inlined ? null : value, message, describe, k);
        if (inlineSet[k]) fb::PutInput(ctx, in[marker + 1], inlined ? value : null, message, describe, k);
      }
    } catch (const IBError& e) {
      outcome.refused = e;
      if (e.DatabaseUnusable()) throw;
      return false;
    }
    fb::PutInput(ctx, in[first], Variant(std::int64_t{1}), message, [](std::size_t) { return std::string("U"); }, 0);
    return true;
  }

  void RunBlock(fb::Context& ctx, const std::vector<std::vector<Variant>>& rows, std::size_t start, std::size_t count,
                std::vector<RowOutcome>& outcomes) {
    fb::Status st;
    std::vector<unsigned char> message(block->inMeta->getMessageLength(&st), 0);
    std::vector<bool> used(count, false);
    for (std::size_t i = 0; i < count; ++i) used[i] = PutRow(ctx, i, rows[start + i], message.data(), outcomes[start + i]);
    std::vector<unsigned char> out(block->outMeta->getMessageLength(&st));
    try {
      fb::CountStatement();
      fb::CountRoundTrip();  // the rows come back with the answer to the opening
      fb::Owned<IResultSet> rs(block->stmt->openCursor(&st, ctx.tra, block->inMeta, message.data(), block->outMeta, 0));
      const bool any = rs->fetchNext(&st, out.data()) == IStatus::RESULT_OK;
      rs->close(&st);
      rs.Disown();
      if (!any) throw IBError("il blocco non ha dato il suo esito");
    } catch (const FbException& e) {
      // The block is undone whole: its rows go one by one, each with its own outcome.
      const IBError error = ErrorOf(e);
      if (error.DatabaseUnusable()) throw error;
      for (std::size_t i = 0; i < count; ++i)
        if (used[i]) RunAlone(ctx, rows[start + i], outcomes[start + i]);
      return;
    }
    const std::size_t outputs = returning.empty() ? 1 : 2;
    for (std::size_t i = 0; i < count; ++i) {
      if (!used[i]) continue;
      if (!fb::ReadValue(ctx, block->outputs[i * outputs], out.data()).IsNull()) {
        RunAlone(ctx, rows[start + i], outcomes[start + i]);
      } else if (outputs == 2) {
        outcomes[start + i].returned = fb::ReadValue(ctx, block->outputs[i * outputs + 1], out.data());
      }
    }
  }
};

TIBBatch::TIBBatch(TIBDatabase& database, TIBTransaction& transaction, std::string text, std::string returning)
    : impl_(std::make_unique<Impl>(database, transaction, std::move(text), std::move(returning))) {}

TIBBatch::~TIBBatch() = default;

const std::vector<std::string>& TIBBatch::ParamNames() {
  fb::Context ctx = fb::ContextFor(impl_->db, impl_->tr);
  try {
    impl_->Prepare(ctx);
  } catch (const FbException& e) {
    throw ErrorOf(e);
  }
  return impl_->names;
}

std::size_t TIBBatch::RowsPerBlock() {
  ParamNames();
  return impl_->blockText.empty() || !impl_->InBlocks() ? 1 : impl_->rowsPerBlock;
}

std::vector<TIBBatch::RowOutcome> TIBBatch::Execute(const std::vector<std::vector<Variant>>& rows) {
  Impl& d = *impl_;
  std::vector<RowOutcome> outcomes(rows.size());
  if (rows.empty()) return outcomes;
  fb::Context ctx = fb::ContextFor(d.db, d.tr);
  try {
    d.Prepare(ctx);
  } catch (const FbException& e) {
    throw ErrorOf(e);
  }
  const std::size_t perBlock = d.blockText.empty() || !d.InBlocks() ? 1 : d.rowsPerBlock;
  for (std::size_t start = 0; start < rows.size(); start += perBlock) {
    const std::size_t count = std::min(perBlock, rows.size() - start);
    if (count == 1) {
      d.RunAlone(ctx, rows[start], outcomes[start]);
    } else {
      d.RunBlock(ctx, rows, start, count, outcomes);
    }
  }
  return outcomes;
}

}  // namespace molvera::ib
