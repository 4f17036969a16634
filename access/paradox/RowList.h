#pragma once
// The records a dataset walks, in its order: either every record of the table in record order,
// held as a count (a table of millions of rows would otherwise keep eight bytes for each), or a
// list a filter or a query chose.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace molvera::paradox {

class RowList {
 public:
  RowList() = default;
  // The records a filter or a query chose, in the order to walk them.
  RowList(std::vector<std::size_t> records) : records_(std::move(records)) {}  // NOLINT: a list is a row list
  // Records 0 to count - 1.
  static RowList All(std::size_t count) {
    RowList all;
    all.all_ = true;
    all.count_ = count;
    return all;
  }

  std::size_t size() const { return all_ ? count_ : records_.size(); }
  bool empty() const { return size() == 0; }
  std::size_t operator[](std::size_t position) const { return all_ ? position : records_[position]; }

  // Where `record` stands in the walk. Records in record order are found by a search; a sorted
  // query's need a scan.
  std::optional<std::size_t> PositionOf(std::size_t record) const {
    if (all_) return record < count_ ? std::optional<std::size_t>(record) : std::nullopt;
    auto it = std::lower_bound(records_.begin(), records_.end(), record);
    if (it == records_.end() || *it != record) it = std::find(records_.begin(), records_.end(), record);
    if (it == records_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - records_.begin());
  }

  void clear() {
    all_ = false;
    count_ = 0;
    records_.clear();
    records_.shrink_to_fit();
  }

 private:
  bool all_ = false;
  std::size_t count_ = 0;
  std::vector<std::size_t> records_;
};

}  // namespace molvera::paradox
