#pragma once
// A table for the terminal, in the manner of pgloader's summary: a header, a rule of dashes,
// the rows, and a totals row under a second rule. Columns are as wide as their widest cell; the
// first is aligned to the left, the others (counts, times) to the right.

#include <string>
#include <vector>

namespace molvera::app {

class TextTable {
 public:
  explicit TextTable(std::vector<std::string> header);

  void AddRow(std::vector<std::string> cells);
  // The last row, set apart by a rule.
  void SetTotals(std::vector<std::string> cells);

  std::string Render() const;

 private:
  std::string RenderRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) const;
  std::string Rule(const std::vector<std::size_t>& widths) const;

  std::vector<std::string> header_;
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> totals_;
};

// A count with a dot between thousands, as an Italian reader writes it: "10.000".
std::string Count(long long value);

}  // namespace molvera::app
