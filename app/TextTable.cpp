/*
 * Renders a text table in two passes. Render first measures each column over the header, rows and
 * totals by UTF-8 length, then lays every row out at those widths, with the first column padded on
 * the right and the others on the left, joined by two spaces. Cells beyond the header's column
 * count are neither measured nor printed, and a short row is filled with empty cells.
 */
#include "app/TextTable.h"

#include <algorithm>

#include "platform/Text.h"

namespace molvera::app {
namespace {

constexpr const char* kGap = "  ";

}  // namespace

TextTable::TextTable(std::vector<std::string> header) : header_(std::move(header)) {}

void TextTable::AddRow(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }

void TextTable::SetTotals(std::vector<std::string> cells) { totals_ = std::move(cells); }

std::string TextTable::RenderRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) const {
  std::string line;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    const std::string cell = c < cells.size() ? cells[c] : std::string();
    const std::string pad(widths[c] - Utf8Length(cell), ' ');
    if (c > 0) line += kGap;
    line += c == 0 ? cell + pad : pad + cell;
  }
  // No blanks at the end of a line.
  line.erase(line.find_last_not_of(' ') + 1);
  return line + '\n';
}

std::string TextTable::Rule(const std::vector<std::size_t>& widths) const {
  std::string line;
  for (std::size_t c = 0; c < widths.size(); ++c) line += (c > 0 ? kGap : "") + std::string(widths[c], '-');
  return line + '\n';
}

std::string TextTable::Render() const {
  std::vector<std::size_t> widths(header_.size(), 0);
  auto measure = [&](const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], Utf8Length(cells[c]));
  };
  measure(header_);
  for (const auto& row : rows_) measure(row);
  measure(totals_);
  std::string text = RenderRow(header_, widths) + Rule(widths);
  for (const auto& row : rows_) text += RenderRow(row, widths);
  if (!totals_.empty()) text += Rule(widths) + RenderRow(totals_, widths);
  return text;
}

std::string Count(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  // Dots go in from the right, so the earlier positions stay valid: 1234567 gets a dot at 4, then
  // at 1, giving "1.234.567"; a negative value is grouped on its magnitude and signed after.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ".");
  return (value < 0 ? "-" : "") + digits;
}

}  // namespace molvera::app
