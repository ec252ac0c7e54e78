#include "table.h"

#include <algorithm>

#include "console.h"
#include "terminal_text.h"

namespace cli {

namespace {

constexpr std::size_t kGap = 2;

}  // namespace

std::string Table::Render(bool colour) const {
  const std::size_t columns = headers_.size();
  std::vector<std::vector<Cell>> lines;
  lines.reserve(rows_.size() + 1);
  std::vector<Cell> head;
  for (const std::string& h : headers_) head.push_back({h, "1"});
  lines.push_back(std::move(head));
  for (const auto& row : rows_) {
    std::vector<Cell> line;
    for (std::size_t i = 0; i < columns; ++i) {
      line.push_back(i < row.size() ? Cell{Printable(row[i].text), row[i].sgr} : Cell{});
    }
    lines.push_back(std::move(line));
  }

  std::vector<std::size_t> width(columns, 0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < columns; ++i) {
      width[i] = std::max(width[i], DisplayWidth(line[i].text));
    }
  }

  std::string out;
  for (const auto& line : lines) {
    std::size_t at = 0;  // the column where the cell starts, from 0
    for (std::size_t i = 0; i < columns; ++i) {
      if (i > 0 && colour) out.append("\033[").append(std::to_string(at + 1)).append("G");
      out.append(Paint(line[i].text, line[i].sgr, colour));
      if (i + 1 == columns) break;
      out.append(width[i] - DisplayWidth(line[i].text) + kGap, ' ');
      at += width[i] + kGap;
    }
    // No trailing spaces when the last cells are empty.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out.push_back('\n');
  }
  return out;
}

}  // namespace cli
