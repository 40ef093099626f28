// Matrix files: the layout survey, the counting pass and the reading pass.
#include "textio/matrix_file.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "textio/console.h"
#include "textio/input_file.h"
#include "textio/value_reader.h"

namespace orvanel::textio {
namespace {

constexpr std::string_view kWhat = "matrix file";
// How much of a value an error line shows.
constexpr std::size_t kShownLength = 40;

Outcome<InputFile> open_matrix(const std::string& name) {
  Outcome<InputFile> file = InputFile::open(name, kWhat);
  if (file.ok()) file.value().skip_byte_order_mark();
  return file;
}

bool is_empty_cell(const Cell& cell) { return cell.text.empty() && !cell.cut; }

// A label is quoted, or is text that is not a number.
bool is_label(const Cell& cell) {
  return !cell.cut && (cell.quoted || (!cell.text.empty() && !is_complete_number(cell.text)));
}

bool is_line_end(int c) { return c == '\n' || c == '\r' || c == kEndOfData; }

// The lines of a file cut into cells: at every tab, at every comma, or at runs of blanks and
// tabs. Blanks around a cell are dropped; a cell that starts with a double quote runs to the
// closing quote, where a doubled quote (or, between blanks, a backslash and a quote) stands for
// a quote; an unclosed quote ends with the line.
class CellCutter {
 public:
  struct Line {
    std::vector<Cell> cells;  // at most the number asked for
    bool too_many = false;    // the line held more cells than that
    bool empty = false;       // nothing but blanks
  };

  CellCutter(InputFile& file, char separator) : file_(file), separator_(separator) {}

  // The next line, or false at the end of the data.
  bool next_line(std::size_t max_cells, Line& line) {
    line.cells.clear();
    line.too_many = false;
    int c = file_.next();
    if (c == kEndOfData) return false;
    bool blank_only = true;
    for (;;) {
      while (c == ' ' || (separator_ == ' ' && c == '\t')) c = file_.next();
      if (is_line_end(c)) {
        // A separator just before the line end leaves one more, empty cell.
        if (separator_ != ' ' && !blank_only) keep(Cell{}, max_cells, line);
        break;
      }
      blank_only = false;
      Cell cell;
      c = cut_cell(c, cell);
      keep(std::move(cell), max_cells, line);
      if (is_line_end(c)) break;
      c = file_.next();  // past the separator
      if (separator_ == ' ') continue;
      if (is_line_end(c)) {
        keep(Cell{}, max_cells, line);
        break;
      }
    }
    line.empty = blank_only;
    return true;
  }

 private:
  static void keep(Cell cell, std::size_t max_cells, Line& line) {
    if (line.cells.size() < max_cells) {
      line.cells.push_back(std::move(cell));
    } else {
      line.too_many = true;
    }
  }

  void store(Cell& cell, int c) {
    if (cell.text.size() < kValueLimit) {
      cell.text += static_cast<char>(c);
    } else {
      cell.cut = true;
    }
  }

  bool ends_cell(int c) const {
    return is_line_end(c) || c == separator_ || (separator_ == ' ' && c == '\t');
  }

  // Cuts one cell starting with `c`; returns the character that ended it: a separator or a
  // line end.
  int cut_cell(int c, Cell& cell) {
    if (c == '"') {
      cell.quoted = true;
      for (c = file_.next(); !is_line_end(c); c = file_.next()) {
        if (c == '"' || (c == '\\' && separator_ == ' ')) {
          const int following = file_.next();
          if (following == '"') {
            store(cell, '"');
            continue;
          }
          if (c == '\\') {
            store(cell, '\\');
            c = following;
            if (is_line_end(c)) break;
            store(cell, c);
            continue;
          }
          c = following;  // the closing quote
          break;
        }
        store(cell, c);
      }
    }
    std::size_t trailing_blanks = 0;
    for (; !ends_cell(c); c = file_.next()) {
      trailing_blanks = c == ' ' ? trailing_blanks + 1 : 0;
      store(cell, c);
    }
    if (!cell.cut) cell.text.resize(cell.text.size() - std::min(trailing_blanks, cell.text.size()));
    return c;
  }

  InputFile& file_;
  char separator_;
};

// The separator of a labelled file, from its first line: a tab outside quotes, else a comma
// outside quotes, else blanks. None when the line is longer than `byte_limit`.
std::optional<char> first_line_separator(InputFile& file, std::int64_t byte_limit) {
  bool quoting = false;
  bool comma = false;
  for (int c = file.next(); !is_line_end(c); c = file.next()) {
    if (file.position() > byte_limit) return std::nullopt;
    if (c == '"') quoting = !quoting;
    if (quoting) continue;
    if (c == '\t') return '\t';
    comma = comma || c == ',';
  }
  return comma ? ',' : ' ';
}

// The numbers a cell converts as a value of the free format does.
NumberValue cell_number(const Cell& cell) {
  return NumberValue{cell.text, cell.text.find('.') != std::string::npos, cell.cut};
}

}  // namespace

struct CellLines::Cutter {
  explicit Cutter(InputFile opened, char separator)
      : file(std::move(opened)), cutter(file, separator) {}
  InputFile file;
  CellCutter cutter;
};

Outcome<CellLines> CellLines::open(const std::string& name) {
  Outcome<InputFile> opened = open_matrix(name);
  if (!opened.ok()) return opened.failure();
  const std::optional<char> separator =
      first_line_separator(opened.value(), std::numeric_limits<std::int64_t>::max());
  opened = open_matrix(name);
  if (!opened.ok()) return opened.failure();
  CellLines lines;
  lines.cutter_ = std::make_unique<Cutter>(std::move(opened.value()), separator.value_or(' '));
  return lines;
}

CellLines::CellLines() = default;
CellLines::CellLines(CellLines&&) noexcept = default;
CellLines& CellLines::operator=(CellLines&&) noexcept = default;
CellLines::~CellLines() = default;

bool CellLines::next_line(std::vector<Cell>& cells, bool& blank) {
  CellCutter::Line line;
  line.cells = std::move(cells);
  const bool got = cutter_->cutter.next_line(std::numeric_limits<std::size_t>::max(), line);
  cells = std::move(line.cells);
  blank = line.empty;
  return got;
}

bool CellLines::is_label(const Cell& cell) { return textio::is_label(cell); }

NumberValue CellLines::number(const Cell& cell) { return cell_number(cell); }

Failure not_a_number(std::int64_t row, std::int64_t column, std::string_view text) {
  std::string shown = printable(text.substr(0, kShownLength));
  if (text.size() > kShownLength) shown += "...";
  return Failure{"Error: the matrix file has a value that is not a number at row " +
                 std::to_string(row) + ", column " + std::to_string(column) + ": \"" + shown +
                 "\""};
}

// The first line is a header when its cells are labels (the first may be an empty corner) or
// when it starts with an empty corner; it is a row of values when its first cell alone is a
// label. The lines after it must all hold the same number of cells, with nothing but empty
// lines after the last, and their count and width settle the layout.
void MatrixFile::learn_layout(InputFile& file, char separator) {
  CellCutter cutter(file, separator);
  const auto max_cells = static_cast<std::size_t>(static_cast<std::int64_t>(n_) + 2);
  CellCutter::Line first;
  if (!cutter.next_line(max_cells, first) || first.empty || first.too_many) return;
  const std::vector<Cell>& header = first.cells;
  const bool corner_empty = is_empty_cell(header.front());
  const bool named = std::all_of(header.begin() + 1, header.end(), is_label);
  const bool header_of_labels = named && is_label(header.front());
  const bool header_with_corner = corner_empty && header.size() >= 2;
  const bool labelled_row = is_label(header.front());
  if (!header_of_labels && !header_with_corner && !labelled_row) return;

  std::vector<Cell> row_labels;
  std::size_t width = 0;
  bool ended = false;
  CellCutter::Line line;
  while (cutter.next_line(max_cells, line)) {
    if (line.empty) {
      ended = true;
      continue;
    }
    if (ended || line.too_many || row_labels.size() > max_cells) return;
    if (row_labels.empty()) width = line.cells.size();
    if (line.cells.size() != width) return;
    row_labels.push_back(line.cells.front());
  }
  const std::size_t rows = row_labels.size();
  const bool rows_named = std::all_of(row_labels.begin(), row_labels.end(), is_label);
  const std::size_t columns = header.size();
  const auto take = [&](MatrixLayout layout, std::size_t objects, auto first_label,
                        auto last_label) {
    layout_ = layout;
    separator_ = separator;
    objects_ = static_cast<std::int64_t>(objects);
    for (auto label = first_label; label != last_label; ++label) labels_.push_back(label->text);
  };
  if (rows >= 1 && width == columns && rows == columns - 1 &&
      (header_with_corner || (header_of_labels && rows_named))) {
    take(MatrixLayout::corner_header_rows, rows, header.begin() + 1, header.end());
  } else if (header_of_labels && width == columns && rows == columns) {
    take(MatrixLayout::header, rows, header.begin(), header.end());
  } else if (header_of_labels && width == columns + 1 && rows == columns && rows_named) {
    take(MatrixLayout::header_rows, rows, header.begin(), header.end());
  } else if (labelled_row && (rows == 0 || width == columns) && rows + 1 == columns - 1 &&
             rows_named) {
    row_labels.insert(row_labels.begin(), header.front());
    take(MatrixLayout::rows, rows + 1, row_labels.begin(), row_labels.end());
  }
}

Outcome<MatrixFile> MatrixFile::survey(const std::string& name, std::int32_t n) {
  Outcome<InputFile> opened = open_matrix(name);
  if (!opened.ok()) return opened.failure();
  MatrixFile matrix(name, n);
  // Only a regular file can be read more than once; a pipe or a device is plain values, and
  // the counting pass reads it as it was opened.
  if (opened.value().length() && n >= 1) {
    const std::int64_t objects_limit = static_cast<std::int64_t>(n) + 1;
    const std::optional<char> separator = first_line_separator(
        opened.value(), (objects_limit + 1) * static_cast<std::int64_t>(kValueLimit + 3));
    if (separator) {
      Outcome<InputFile> again = open_matrix(name);
      if (!again.ok()) return again.failure();
      matrix.learn_layout(again.value(), *separator);
    }
    if (matrix.layout_ != MatrixLayout::plain) return matrix;
    opened = open_matrix(name);
    if (!opened.ok()) return opened.failure();
  }
  ValueReader reader(std::move(opened.value()));
  const std::int64_t side = n;
  do {
    const NumberValue value = reader.read_number_value();
    if (matrix.value_count_ >= side * side && !value.empty()) matrix.extra_values_ = true;
    ++matrix.value_count_;
  } while (!reader.at_end_of_file());
  return matrix;
}

bool MatrixFile::fits() const {
  if (layout_ != MatrixLayout::plain) return objects_ == n_;
  if (n_ < 1) return false;
  const std::int64_t side = n_;
  return side * side <= value_count_ && value_count_ < (side + 1) * (side + 1);
}

std::optional<Failure> MatrixFile::read(std::span<float> elements) const {
  Outcome<InputFile> opened = open_matrix(name_);
  if (!opened.ok()) return opened.failure();
  const std::int64_t side = n_;
  if (layout_ == MatrixLayout::plain) {
    ValueReader reader(std::move(opened.value()));
    for (std::int64_t i = 1; i <= side; ++i) {
      for (std::int64_t j = 1; j <= side; ++j) {
        const NumberValue value = reader.read_number_value();
        if (!value.is_number()) return not_a_number(i, j, value.text);
        elements[static_cast<std::size_t>((i - 1) * side + (j - 1))] = value.single();
      }
    }
    return std::nullopt;
  }
  CellCutter cutter(opened.value(), separator_);
  CellCutter::Line line;
  const auto max_cells = static_cast<std::size_t>(side + 2);
  if (layout_ != MatrixLayout::rows) cutter.next_line(max_cells, line);  // the header
  const std::size_t first = layout_ == MatrixLayout::header ? 0 : 1;
  for (std::int64_t i = 1; i <= side; ++i) {
    if (!cutter.next_line(max_cells, line)) line.cells.clear();
    for (std::int64_t j = 1; j <= side; ++j) {
      const std::size_t at = first + static_cast<std::size_t>(j - 1);
      const Cell cell = at < line.cells.size() ? line.cells[at] : Cell{};
      const NumberValue value = cell_number(cell);
      // Among labels an empty cell is a missing value, not a 0.
      if (value.empty() || !value.is_number()) return not_a_number(i, j, cell.text);
      elements[static_cast<std::size_t>((i - 1) * side + (j - 1))] = value.single();
    }
  }
  return std::nullopt;
}

}  // namespace orvanel::textio
