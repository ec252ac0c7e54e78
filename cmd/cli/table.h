#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// One cell: its text (any text: the table makes it printable) and the SGR
// style it is painted in on a terminal.
struct Cell {
  std::string text;
  std::string_view sgr{};
};

// A table of left-aligned columns two spaces apart; the last column is not
// padded. Widths are measured in terminal columns.
class Table {
 public:
  explicit Table(std::vector<std::string> headers) : headers_(std::move(headers)) {}

  void Add(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
  bool empty() const { return rows_.empty(); }

  // The header line (bold) and one line per row, each ending in a line
  // feed. With `colour` every column also starts with a cursor move to its
  // column, so that emoji a terminal draws wider than measured cannot shift
  // what follows.
  std::string Render(bool colour) const;

 private:
  std::vector<std::string> headers_;
  std::vector<std::vector<Cell>> rows_;
};

}  // namespace cli
