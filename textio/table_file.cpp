// Reading a table of samples by variables: one pass over its lines, then the layout.
#include "textio/table_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "textio/console.h"
#include "textio/matrix_file.h"
#include "textio/value_reader.h"

namespace orvanel::textio {
namespace {

// The cell's number, or none for a cell in which no finite number begins (an empty cell too).
std::optional<double> cell_value(const CellLines& lines, const Cell& cell) {
  const NumberValue value = lines.number(cell);
  if (value.empty() || !value.is_number()) return std::nullopt;
  const double number = text_to_number(value.text);
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// What one column of cells showed: whether every cell was a label, and its first cell that was
// not a number.
struct ColumnSurvey {
  bool all_labels = true;
  std::optional<std::int64_t> first_bad_row;  // 1-based
  std::string first_bad_text;
};

}  // namespace

Outcome<TableFile> read_table_file(const std::string& name,
                                   std::optional<std::int32_t> expected_rows) {
  const std::int32_t rows_limit = expected_rows.value_or(std::numeric_limits<std::int32_t>::max());
  Outcome<CellLines> opened = CellLines::open(name);
  if (!opened.ok()) return opened.failure();
  CellLines& lines = opened.value();

  std::vector<Cell> cells;
  bool blank = false;
  std::optional<std::vector<Cell>> header;
  std::size_t width = 0;  // cells of every row after the header
  std::int64_t line_number = 0;
  std::vector<Cell> first_cells;  // each row's first cell: a label or a value
  std::vector<double> values;     // each row's cells as numbers, NaN where none
  std::vector<ColumnSurvey> columns;
  while (lines.next_line(cells, blank)) {
    ++line_number;
    if (blank) continue;
    if (!header && first_cells.empty()) {
      const bool corner = cells.front().empty() && cells.size() >= 2;
      if (corner || std::all_of(cells.begin(), cells.end(),
                                [&](const Cell& cell) { return lines.is_label(cell); })) {
        header = cells;
        continue;
      }
    }
    if (first_cells.empty()) {
      width = cells.size();
      columns.resize(width);
    }
    if (cells.size() != width) {
      return Failure{"Error: line " + std::to_string(line_number) + " of the table holds " +
                     std::to_string(cells.size()) + " cells where the first row holds " +
                     std::to_string(width)};
    }
    if (first_cells.size() >= static_cast<std::size_t>(std::max(rows_limit, 0)))
      return size_mismatch();
    const auto row = static_cast<std::int64_t>(first_cells.size()) + 1;
    for (std::size_t c = 0; c < width; ++c) {
      const std::optional<double> value = cell_value(lines, cells[c]);
      values.push_back(value.value_or(std::nan("")));
      ColumnSurvey& column = columns[c];
      column.all_labels = column.all_labels && lines.is_label(cells[c]);
      if (!value && !column.first_bad_row) {
        column.first_bad_row = row;
        column.first_bad_text = cells[c].text;
      }
    }
    first_cells.push_back(std::move(cells.front()));
  }
  if (first_cells.empty() ||
      (expected_rows && static_cast<std::int64_t>(first_cells.size()) != *expected_rows)) {
    return size_mismatch();
  }
  const auto rows = static_cast<std::int32_t>(first_cells.size());

  // Where the row labels are: beside a header one cell short or with an empty corner, or as a
  // first column of labels.
  const bool labelled =
      width >= 1 && ((header && (header->size() + 1 == width || header->front().empty())) ||
                     columns.front().all_labels);
  if (header && header->size() != width && header->size() + 1 != width) {
    return Failure{"Error: the header of the table holds " + std::to_string(header->size()) +
                   " names for rows of " + std::to_string(width) + " cells"};
  }
  const std::size_t first_column = labelled ? 1 : 0;
  const std::size_t variables = width - first_column;
  if (variables == 0) return Failure{"Error: the table has no columns of numbers"};

  for (std::size_t c = first_column; c < width; ++c) {
    if (!columns[c].all_labels) continue;
    const std::size_t named = header && header->size() == width ? c : c - first_column;
    std::string line = "Error: column ";
    if (header) {
      line += '"';
      line += printable((*header)[named].text);
      line += '"';
    } else {
      line += std::to_string(c - first_column + 1);
    }
    return Failure{line + " of the table is text; only numbers can be used"};
  }
  // The first cell that is not a number, in row order.
  std::optional<std::pair<std::int64_t, std::size_t>> first_bad;
  for (std::size_t c = first_column; c < width; ++c) {
    const ColumnSurvey& column = columns[c];
    if (column.first_bad_row && (!first_bad || *column.first_bad_row < first_bad->first)) {
      first_bad = std::pair{*column.first_bad_row, c};
    }
  }
  if (first_bad) {
    return not_a_number(first_bad->first,
                        static_cast<std::int64_t>(first_bad->second - first_column) + 1,
                        columns[first_bad->second].first_bad_text);
  }

  TableFile file;
  stats::SpeciesTable& table = file.table;
  table.rows = rows;
  table.columns = static_cast<std::int32_t>(variables);
  if (first_column == 0) {
    table.values = std::move(values);
  } else {
    table.values.reserve(static_cast<std::size_t>(rows) * variables);
    for (std::size_t r = 0; r < first_cells.size(); ++r) {
      const auto row = values.begin() + static_cast<std::ptrdiff_t>(r * width);
      table.values.insert(table.values.end(), row + 1, row + static_cast<std::ptrdiff_t>(width));
    }
    for (Cell& cell : first_cells) file.row_labels.push_back(std::move(cell.text));
  }
  return file;
}

}  // namespace orvanel::textio
