#include "access/paradox/QueryPlan.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

#include "access/paradox/Names.h"

namespace molvera::paradox {
namespace {

std::size_t ResolveColumn(const TableFile& table, const ColumnRef& column, const std::string& tableName) {
  const auto& defs = table.fields();
  for (std::size_t i = 0; i < defs.size(); ++i)
    if (SameName(defs[i].name, column.name)) return i;
  throw Error("Campo \"" + column.name + "\" non trovato nella tabella \"" + tableName + "\"");
}

void AppendKeyPart(std::string& key, const std::string& part) {
  key += std::to_string(part.size());
  key += ':';
  key += part;
}

}  // namespace

QueryPlan::QueryPlan(const SelectStatement& statement, std::shared_ptr<const TableFile> table, const std::string& tableName)
    : table_(std::move(table)) {
  const auto& defs = table_->fields();
  for (const SqlCondition& c : statement.where) {
    Condition bound;
    bound.field = ResolveColumn(*table_, c.column, tableName);
    bound.type = defs[bound.field].dataType();
    bound.op = c.op;
    if (!IsComparable(bound.type))
      throw Error("Il campo \"" + defs[bound.field].name + "\" della tabella \"" + tableName +
                  "\" non si può usare in un confronto (" + std::string(DataTypeName(bound.type)) + ")");
    if (c.isParameter) {
      bound.isParameter = true;
      for (std::size_t p = 0; p < statement.parameters.size(); ++p)
        if (SameName(statement.parameters[p], c.parameter)) bound.parameter = p;
      (c.op == CompareOp::Equal ? indexed_ : others_).push_back(bound);
      continue;
    }
    try {
      bound.coerced = CoerceToColumn(bound.type, c.constant);
    } catch (const ConversionError&) {
      throw Error("Il valore " + c.constant.Describe() + " non si può confrontare con il campo \"" + defs[bound.field].name +
                  "\" della tabella \"" + tableName + "\" (" + std::string(DataTypeName(bound.type)) + ")");
    }
    (c.op == CompareOp::Equal ? indexed_ : others_).push_back(bound);
  }
  for (const SqlOrderItem& item : statement.orderBy) {
    const std::size_t field = ResolveColumn(*table_, item.column, tableName);
    if (!IsComparable(defs[field].dataType()))
      throw Error("Il campo \"" + defs[field].name + "\" della tabella \"" + tableName + "\" non si può usare per ordinare");
    order_.push_back({field, item.descending});
  }
}

bool QueryPlan::RecordKey(std::size_t record, std::string& key) const {
  key.clear();
  for (const Condition& c : indexed_) {
    const std::optional<std::string> part =
        table_->IsNull(record, c.field) ? std::nullopt : IndexKey(c.type, table_->Value(record, c.field));
    if (!part) return false;  // a null column equals no parameter
    AppendKeyPart(key, *part);
  }
  return true;
}

void QueryPlan::BuildIndex() {
  const std::size_t count = table_->recordCount();
  std::string key, previous;
  bool previousKeyed = false;
  for (std::size_t r = 0; r < count; ++r) {
    const bool keyed = RecordKey(r, key);
    if (keyed && previousKeyed && key == previous) {
      ++runs_.back().count;
    } else if (keyed) {
      runs_.push_back({std::hash<std::string>{}(key), static_cast<std::uint32_t>(r), 1});
    }
    previousKeyed = keyed;
    previous.swap(key);
  }
  std::sort(runs_.begin(), runs_.end(),
            [](const KeyRun& a, const KeyRun& b) { return a.hash != b.hash ? a.hash < b.hash : a.first < b.first; });
  runs_.shrink_to_fit();
  indexBuilt_ = true;
}

bool QueryPlan::Holds(const Condition& c, std::size_t record, const std::vector<Variant>& parameters) const {
  if (table_->IsNull(record, c.field)) return false;
  Variant wanted = c.coerced;
  if (c.isParameter) {
    try {
      wanted = CoerceToColumn(c.type, parameters[c.parameter]);
    } catch (const ConversionError&) {
      return false;
    }
  }
  const std::optional<int> comparison = CompareCoerced(table_->Value(record, c.field), wanted);
  return comparison && paradox::Holds(c.op, *comparison);
}

std::vector<std::size_t> QueryPlan::Run(const std::vector<Variant>& parameters) {
  std::vector<std::size_t> records;
  if (indexed_.empty()) {
    records.resize(table_->recordCount());
    std::iota(records.begin(), records.end(), std::size_t{0});
  } else {
    if (!indexBuilt_) BuildIndex();
    std::string key;
    for (const Condition& c : indexed_) {
      const std::optional<std::string> part = IndexKey(c.type, c.isParameter ? parameters[c.parameter] : c.coerced);
      if (!part) return records;
      AppendKeyPart(key, *part);
    }
    const std::uint64_t hash = std::hash<std::string>{}(key);
    auto run = std::lower_bound(runs_.begin(), runs_.end(), hash, [](const KeyRun& r, std::uint64_t h) { return r.hash < h; });
    std::string found;
    for (; run != runs_.end() && run->hash == hash; ++run) {
      if (!RecordKey(run->first, found) || found != key) continue;  // another key of the same hash
      for (std::uint32_t i = 0; i < run->count; ++i) records.push_back(run->first + i);
    }
  }
  if (!others_.empty()) {
    std::erase_if(records, [&](std::size_t r) {
      return !std::all_of(others_.begin(), others_.end(), [&](const Condition& c) { return Holds(c, r, parameters); });
    });
  }
  if (!order_.empty()) Sort(records);
  return records;
}

void QueryPlan::Sort(std::vector<std::size_t>& records) const {
  // Each sort value is read once.
  std::vector<std::vector<Variant>> values(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    for (const Order& o : order_) values[i].push_back(table_->Value(records[i], o.field));
  std::vector<std::size_t> positions(records.size());
  std::iota(positions.begin(), positions.end(), std::size_t{0});
  std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const int c = CompareForOrder(values[a][k], values[b][k]);
      if (c != 0) return order_[k].descending ? c > 0 : c < 0;
    }
    return false;
  });
  std::vector<std::size_t> sorted;
  sorted.reserve(records.size());
  for (std::size_t p : positions) sorted.push_back(records[p]);
  records = std::move(sorted);
}

}  // namespace molvera::paradox
