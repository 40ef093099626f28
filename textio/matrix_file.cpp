// Matrix files: the layout survey, the counting pass and the reading pass.
#include "textio/matrix_file.h"

#include <algorithm>
#include <cmath>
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

bool is_line_end(int c) { return c == '\n' || c == '\r' || c == kEndOfData; }

// A cell's text as a number's characters: with semicolons between the cells, a comma is the
// decimal mark.
std::string number_text(const Cell& cell, bool decimal_comma) {
  if (!decimal_comma) return cell.text;
  std::string text = cell.text;
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

bool is_number_cell(const Cell& cell, bool decimal_comma) {
  return !cell.cut && is_complete_number(number_text(cell, decimal_comma));
}

// The lines of a file cut into cells: at every tab, at every semicolon, at every comma, or at
// runs of blanks and tabs. Blanks around a cell are dropped; a cell that starts with a double
// quote runs to the closing quote, where a doubled quote (or, between blanks, a backslash and a
// quote) stands for a quote; an unclosed quote ends with the line.
class CellCutter {
 public:
  struct Line {
    std::vector<Cell> cells;       // the first ones, as many as asked for
    Cell last;                     // the last cell
    std::size_t width = 0;         // the number of cells
    bool empty = false;            // nothing but blanks
    bool unquoted_number = false;  // some cell is a number not in quotes
  };

  CellCutter(InputFile& file, char separator)
      : file_(file), separator_(separator), decimal_comma_(separator == ';') {}

  // The next line, keeping the text of its first `kept_cells` cells and of its last; false at
  // the end of the data.
  bool next_line(std::size_t kept_cells, Line& line) {
    line.cells.clear();
    line.width = 0;
    line.last = Cell{};
    line.unquoted_number = false;
    int c = file_.next();
    if (c == kEndOfData) return false;
    bool blank_only = true;
    for (;;) {
      while (c == ' ' || (separator_ == ' ' && c == '\t')) c = file_.next();
      if (is_line_end(c)) {
        // A separator just before the line end leaves one more, empty cell.
        if (separator_ != ' ' && !blank_only) keep(Cell{}, kept_cells, line);
        break;
      }
      blank_only = false;
      Cell cell;
      c = cut_cell(c, cell);
      keep(std::move(cell), kept_cells, line);
      if (is_line_end(c)) break;
      c = file_.next();  // past the separator
      if (separator_ == ' ') continue;
      if (is_line_end(c)) {
        keep(Cell{}, kept_cells, line);
        break;
      }
    }
    line.empty = blank_only;
    return true;
  }

 private:
  void keep(Cell cell, std::size_t kept_cells, Line& line) const {
    ++line.width;
    if (!cell.quoted && !cell.empty() && is_number_cell(cell, decimal_comma_)) {
      line.unquoted_number = true;
    }
    if (line.cells.size() < kept_cells) line.cells.push_back(cell);
    line.last = std::move(cell);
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
  bool decimal_comma_;
};

// The separator of a file of cells, from its first two lines that are not empty: a tab outside
// quotes, else a semicolon outside quotes when both hold one (a label may hold a semicolon),
// else a comma outside quotes, else blanks. None when the lines end beyond `byte_limit`.
std::optional<char> first_line_separator(InputFile& file, std::int64_t byte_limit) {
  bool quoting = false;
  bool comma = false;
  bool tab = false;
  int lines_with_semicolon = 0;
  int lines = 0;
  bool semicolon = false;
  bool blank_only = true;
  for (int c = file.next(); lines < 2; c = file.next()) {
    if (file.position() > byte_limit) return std::nullopt;
    if (is_line_end(c)) {
      if (!blank_only) {
        ++lines;
        lines_with_semicolon += semicolon ? 1 : 0;
      }
      if (c == kEndOfData) break;
      quoting = false;
      semicolon = false;
      blank_only = true;
      continue;
    }
    blank_only = blank_only && (c == ' ' || c == '\t');
    if (c == '"') quoting = !quoting;
    if (quoting) continue;
    tab = tab || c == '\t';
    semicolon = semicolon || c == ';';
    comma = comma || c == ',';
  }
  if (tab) return '\t';
  if (lines_with_semicolon == lines && lines > 0) return ';';
  return comma ? ',' : ' ';
}

// The numbers a cell converts as a value of the free format does.
NumberValue cell_number(const Cell& cell, bool decimal_comma) {
  std::string text = number_text(cell, decimal_comma);
  const bool point = text.find('.') != std::string::npos;
  return NumberValue{std::move(text), point, cell.cut, cell.quoted};
}

// The whole number a line that holds only the number of objects gives (PHYLIP, mothur).
std::optional<std::int64_t> object_count(const CellCutter::Line& line) {
  if (line.width != 1 || line.cells.front().quoted) return std::nullopt;
  const std::string& text = line.cells.front().text;
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoll(text);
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
  lines.decimal_comma_ = separator == ';';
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

bool CellLines::is_label(const Cell& cell) const {
  return cell.quoted || (!cell.text.empty() && !is_number_cell(cell, decimal_comma_));
}

NumberValue CellLines::number(const Cell& cell) const { return cell_number(cell, decimal_comma_); }

Failure not_a_number(std::int64_t row, std::int64_t column, std::string_view text) {
  std::string shown = printable(text.substr(0, kShownLength));
  if (text.size() > kShownLength) shown += "...";
  return Failure{"Error: the matrix file has a value that is not a number at row " +
                 std::to_string(row) + ", column " + std::to_string(column) + ": \"" + shown +
                 "\""};
}

// The side of the largest square of at most `count` values.
std::int64_t square_side(std::int64_t count) {
  auto side = static_cast<std::int64_t>(std::sqrt(static_cast<double>(count)));
  while (side * side > count) --side;
  while ((side + 1) * (side + 1) <= count) ++side;
  return side;
}

// The lines are surveyed keeping only the first line's cells (where labels may stand), the
// first and last cell of every other line and the shape of their widths; the layout is the one
// whose shape they have. A label is a cell that is not a number, or a quoted one in a file that
// also holds numbers without quotes (in a file that quotes every cell, a quoted number is a
// number). Square layouts: the first line is a header when its cells are labels (the first may
// be an empty corner) or when it starts with an empty corner; it is a row of values when its
// first cell alone is a label; the lines after it hold the same number of cells. Triangles: the
// lines after an optional line holding n alone, or after R's line of column labels, hold 1, 2,
// ... values (with the diagonal) or 0 or 1, 2, ... (without), each optionally after a label; a
// condensed triangle holds n(n - 1)/2 values, one a line.
void MatrixFile::learn_layout(InputFile& file, char separator) {
  CellCutter cutter(file, separator);
  const bool decimal_comma = separator == ';';
  // Values between semicolons cannot be read as plain values (their commas are decimal marks):
  // such a file of no layout that fits holds no matrix.
  if (decimal_comma) {
    layout_ = MatrixLayout::grid;
    separator_ = separator;
    objects_ = -1;
  }
  const std::size_t max_cells = n_ ? static_cast<std::size_t>(std::int64_t{*n_} + 2)
                                   : std::numeric_limits<std::size_t>::max();
  CellCutter::Line first;
  if (!cutter.next_line(max_cells, first) || first.width > max_cells) return;
  const auto number_of = [&](const Cell& cell) {
    const NumberValue value = cell_number(cell, decimal_comma);
    return value.is_number() && !value.empty() ? std::optional<float>(value.single())
                                               : std::nullopt;
  };
  const bool first_line_numbers = std::all_of(
      first.cells.begin(), first.cells.end(),
      [&](const Cell& cell) { return !cell.quoted && is_number_cell(cell, decimal_comma); });

  // The lines after the first, up to the empty lines at the end: how many, their widths (all
  // alike, or rising by one from the first), their first cells while they may be labels, and
  // whether every line ends in the value the first line ends in (a diagonal).
  std::size_t rows = 0;
  std::size_t width = 0;
  bool same_width = true;
  bool rising = true;
  bool one_a_line = first.width == 1;
  bool unquoted_number = first.unquoted_number;
  const std::optional<float> first_last = number_of(first.last);
  bool same_last = first_last.has_value();
  bool ends_empty = true;  // every line after the first ends in a separator (mothur's squares)
  std::vector<Cell> row_firsts;
  bool ended = false;
  CellCutter::Line line;
  while (cutter.next_line(1, line)) {
    if (line.empty) {
      ended = true;
      continue;
    }
    if (ended || line.width > max_cells) return;
    if (rows == 0) width = line.width;
    same_width = same_width && line.width == width;
    rising = rising && line.width == width + rows;
    one_a_line = one_a_line && line.width == 1;
    unquoted_number = unquoted_number || line.unquoted_number;
    same_last = same_last && number_of(line.last) == first_last;
    ends_empty = ends_empty && line.width >= 2 && line.last.empty();
    ++rows;
    // Values alone, a line of them after another as wide: plain, with nothing more to learn.
    if (rows == 1 && same_width && width == first.width && width >= 2 && first_line_numbers &&
        line.unquoted_number && separator != ';' && !first.cells.empty() &&
        !first.cells.front().empty()) {
      return;
    }
    // Three lines of one cell each after a first of one: values one a line, without labels.
    if (!one_a_line || rows < 3) {
      row_firsts.push_back(line.cells.front());
    } else if (rows == 3) {
      row_firsts.clear();
    }
    if (n_ && rows > static_cast<std::size_t>(*n_) + 1 && !one_a_line) return;
  }

  const auto is_label = [&](const Cell& cell) {
    if (cell.cut) return false;
    if (cell.quoted) return unquoted_number || !is_number_cell(cell, decimal_comma);
    return !cell.text.empty() && !is_number_cell(cell, decimal_comma);
  };
  const bool rows_named = std::all_of(row_firsts.begin(), row_firsts.end(), is_label);
  const auto take = [&](MatrixLayout layout, std::int64_t objects) {
    layout_ = layout;
    separator_ = separator;
    objects_ = objects;
  };
  const auto take_labels = [&](auto first_label, auto last_label) {
    for (auto label = first_label; label != last_label; ++label) labels_.push_back(label->text);
  };
  const std::vector<Cell>& header = first.cells;
  const std::size_t columns = first.width;

  if (first.empty) {
    // A lower triangle without its diagonal whose first row is an empty line.
    if (rows >= 1 && rising && width == 1 && !rows_named) {
      take(MatrixLayout::lower, static_cast<std::int64_t>(rows) + 1);
      first_row_written_ = true;
    }
    return;
  }
  if (const std::optional<std::int64_t> count = object_count(first);
      count && !one_a_line && rows_named) {
    // PHYLIP and mothur: the number of objects, then a named line for each.
    const auto counted = static_cast<std::size_t>(*count);
    skipped_lines_ = 1;
    first_value_ = 1;
    take_labels(row_firsts.begin(), row_firsts.end());
    if (rows == counted && same_width &&
        (width == counted + 1 || (width == counted + 2 && ends_empty))) {
      take(MatrixLayout::count_rows, *count);
    } else if (rows == counted && rising && (width == 2 || width == 1)) {
      take(MatrixLayout::lower, *count);
      diagonal_ = width == 2;
      first_row_written_ = true;
    } else {
      take(MatrixLayout::lower, -1);  // a triangle of another size: it never fits
      labels_.clear();
    }
    return;
  }
  if (one_a_line && !is_label(first.cells.front())) {
    const auto count = static_cast<std::int64_t>(rows) + 1;
    const std::int64_t side = n_ ? *n_ : 0;
    if (n_ ? side * (side - 1) / 2 == count
           : square_side(count) * square_side(count) != count && condensed_side(count) != 0) {
      take(MatrixLayout::condensed, n_ ? side : condensed_side(count));
      return;
    }
  }

  const bool corner_empty = header.front().empty();
  const bool named = std::all_of(header.begin() + 1, header.end(), is_label);
  const bool header_of_labels = named && is_label(header.front());
  const bool header_of_quotes =
      !unquoted_number && std::all_of(header.begin(), header.end(), [](const Cell& cell) {
        return cell.quoted && !cell.text.empty();
      });
  const bool header_with_corner = corner_empty && header.size() >= 2;
  const bool labelled_row = is_label(header.front());
  const bool row_labels_or_numbers = std::none_of(row_firsts.begin(), row_firsts.end(),
                                                  [](const Cell& cell) { return cell.empty(); });

  if (same_width && rows >= 1 && width == columns && rows == columns - 1 &&
      (header_with_corner || (header_of_labels && rows_named))) {
    take(MatrixLayout::corner_header_rows, static_cast<std::int64_t>(rows));
    skipped_lines_ = 1;
    first_value_ = 1;
    take_labels(header.begin() + 1, header.end());
  } else if ((header_of_labels || header_of_quotes) && same_width && width == columns &&
             rows == columns) {
    take(MatrixLayout::header, static_cast<std::int64_t>(rows));
    skipped_lines_ = 1;
    take_labels(header.begin(), header.end());
  } else if (header_of_labels && same_width && width == columns + 1 && rows == columns &&
             rows_named) {
    take(MatrixLayout::header_rows, static_cast<std::int64_t>(rows));
    skipped_lines_ = 1;
    first_value_ = 1;
    take_labels(header.begin(), header.end());
  } else if (labelled_row && (rows == 0 || (same_width && width == columns)) &&
             rows + 1 == columns - 1 && rows_named) {
    take(MatrixLayout::rows, static_cast<std::int64_t>(rows) + 1);
    first_value_ = 1;
    labels_.push_back(header.front().text);
    take_labels(row_firsts.begin(), row_firsts.end());
  } else if (columns >= 2 && rows == columns && rising && width == 2 && row_labels_or_numbers) {
    // R's printed dist: the labels of the first n - 1 columns, then a labelled line for each
    // object after the first, holding the values before the diagonal.
    take(MatrixLayout::lower, static_cast<std::int64_t>(rows) + 1);
    skipped_lines_ = 1;
    first_value_ = 1;
    labels_.push_back(header.front().text);
    take_labels(row_firsts.begin(), row_firsts.end());
  } else if (labelled_row && (columns == 1 || columns == 2) && rising &&
             (rows == 0 || width == columns + 1) && rows_named) {
    // A labelled lower triangle: the first line holds its label alone, or with the diagonal.
    take(MatrixLayout::lower, static_cast<std::int64_t>(rows) + 1);
    first_value_ = 1;
    diagonal_ = columns == 2;
    first_row_written_ = true;
    labels_.push_back(header.front().text);
    take_labels(row_firsts.begin(), row_firsts.end());
  } else if (columns == 1 && !labelled_row && rows >= 1 && rising && width == 2 && !rows_named) {
    // Values alone, 1, 2, ... a line: a lower triangle with its diagonal, or without it and
    // without its empty first line. The dimension tells them apart, else the diagonal does.
    const auto lines = static_cast<std::int64_t>(rows) + 1;
    diagonal_ = n_ ? *n_ == lines : same_last;
    take(MatrixLayout::lower, diagonal_ ? lines : lines + 1);
    first_row_written_ = diagonal_;
  } else if (separator == ';') {
    // Values alone between semicolons: n lines of n values.
    const bool square = same_width && width == columns && rows + 1 == columns;
    take(MatrixLayout::grid, square ? static_cast<std::int64_t>(columns) : -1);
  }
}

Outcome<MatrixFile> MatrixFile::survey(const std::string& name, std::optional<std::int32_t> n) {
  MatrixFile matrix(name, n);
  if (name.ends_with(".npy")) {
    Outcome<InputFile> binary = InputFile::open(name, kWhat);
    if (!binary.ok()) return binary.failure();
    Outcome<NpyArray> array = read_npy_header(binary.value());
    if (!array.ok()) return array.failure();
    matrix.layout_ = MatrixLayout::npy;
    matrix.npy_ = array.value();
    matrix.objects_ = array.value().objects;
    return matrix;
  }
  Outcome<InputFile> opened = open_matrix(name);
  if (!opened.ok()) return opened.failure();
  // Only a regular file can be read more than once; a pipe or a device is plain values, and
  // the counting pass reads it as it was opened.
  if (opened.value().length() && (!n || *n >= 1)) {
    const std::int64_t byte_limit =
        n ? (std::int64_t{*n} + 2) * static_cast<std::int64_t>(kValueLimit + 3)
          : std::numeric_limits<std::int64_t>::max();
    const std::optional<char> separator = first_line_separator(opened.value(), byte_limit);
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
  std::int64_t last_filled = -1;  // the index of the last value that is not empty
  do {
    if (!reader.read_number_value().empty()) last_filled = matrix.value_count_;
    ++matrix.value_count_;
  } while (!reader.at_end_of_file());
  const std::int64_t side = matrix.objects();
  matrix.extra_values_ = last_filled >= side * side;
  return matrix;
}

std::int64_t MatrixFile::objects() const {
  if (layout_ != MatrixLayout::plain) return objects_;
  return n_ ? *n_ : square_side(value_count_);
}

bool MatrixFile::fits() const {
  if (!n_) return objects() >= 1 && objects() <= std::numeric_limits<std::int32_t>::max();
  if (layout_ != MatrixLayout::plain) return objects_ == *n_;
  if (*n_ < 1) return false;
  const std::int64_t side = *n_;
  return side * side <= value_count_ && value_count_ < (side + 1) * (side + 1);
}

std::optional<Failure> MatrixFile::read(std::span<float> elements) const {
  if (layout_ == MatrixLayout::npy) {
    Outcome<InputFile> binary = InputFile::open(name_, kWhat);
    if (!binary.ok()) return binary.failure();
    Outcome<NpyArray> array = read_npy_header(binary.value());
    if (!array.ok()) return array.failure();
    return read_npy_values(binary.value(), array.value(), elements);
  }
  Outcome<InputFile> opened = open_matrix(name_);
  if (!opened.ok()) return opened.failure();
  const std::int64_t side = objects();
  const auto element = [&](std::int64_t i, std::int64_t j) -> float& {
    return elements[static_cast<std::size_t>((i - 1) * side + (j - 1))];
  };
  if (layout_ == MatrixLayout::plain) {
    ValueReader reader(std::move(opened.value()));
    for (std::int64_t i = 1; i <= side; ++i) {
      for (std::int64_t j = 1; j <= side; ++j) {
        const NumberValue value = reader.read_number_value();
        if (!value.is_number()) return not_a_number(i, j, value.text);
        element(i, j) = value.single();
      }
    }
    return std::nullopt;
  }
  const bool decimal_comma = separator_ == ';';
  CellCutter cutter(opened.value(), separator_);
  CellCutter::Line line;
  const auto max_cells = static_cast<std::size_t>(side + 2);
  for (std::size_t k = 0; k < skipped_lines_; ++k) cutter.next_line(0, line);
  // Among labels an empty cell is a missing value, not a 0.
  const auto value_at = [&](std::size_t at, float& target) -> std::optional<std::string> {
    const Cell cell = at < line.cells.size() ? line.cells[at] : Cell{};
    const NumberValue value = cell_number(cell, decimal_comma);
    if (value.empty() || !value.is_number()) return cell.text;
    target = value.single();
    return std::nullopt;
  };
  if (layout_ == MatrixLayout::condensed) {
    for (std::int64_t i = 1; i <= side; ++i) {
      element(i, i) = 0.0f;
      for (std::int64_t j = i + 1; j <= side; ++j) {
        if (!cutter.next_line(1, line)) line.cells.clear();
        if (auto text = value_at(0, element(i, j))) return not_a_number(i, j, *text);
        element(j, i) = element(i, j);
      }
    }
    return std::nullopt;
  }
  if (layout_ == MatrixLayout::lower) {
    for (std::int64_t i = 1; i <= side; ++i) {
      line.cells.clear();
      if (i > 1 || first_row_written_) {
        if (!cutter.next_line(max_cells, line)) line.cells.clear();
      }
      element(i, i) = 0.0f;
      const std::int64_t values = diagonal_ ? i : i - 1;
      for (std::int64_t j = 1; j <= values; ++j) {
        const std::size_t at = first_value_ + static_cast<std::size_t>(j - 1);
        if (auto text = value_at(at, element(i, j))) return not_a_number(i, j, *text);
        element(j, i) = element(i, j);
      }
    }
    return std::nullopt;
  }
  // A square whose cells above the diagonal are all empty is a lower triangle (PRIMER): those
  // cells take their mirror's value, an empty diagonal 0. Any other empty cell is missing.
  struct Missing {
    std::int64_t row;
    std::int64_t column;
    std::string text;
  };
  std::optional<Missing> first_empty;  // the first empty cell on or above the diagonal
  std::optional<Missing> refused;      // the first other cell that is not a number
  std::int64_t empty_above = 0;
  for (std::int64_t i = 1; i <= side && !refused; ++i) {
    if (!cutter.next_line(max_cells, line)) line.cells.clear();
    for (std::int64_t j = 1; j <= side; ++j) {
      const std::size_t at = first_value_ + static_cast<std::size_t>(j - 1);
      const bool empty = at >= line.cells.size() || line.cells[at].empty();
      if (empty && j >= i) {
        if (!first_empty) first_empty = Missing{i, j, ""};
        if (j > i) ++empty_above;
        element(i, j) = 0.0f;
      } else if (auto text = value_at(at, element(i, j))) {
        refused = Missing{i, j, *text};
        break;
      }
    }
  }
  const bool lower = first_empty && empty_above == side * (side - 1) / 2;
  const std::optional<Missing>& missing = first_empty && !lower ? first_empty : refused;
  if (missing) return not_a_number(missing->row, missing->column, missing->text);
  if (lower) {
    for (std::int64_t i = 1; i <= side; ++i) {
      for (std::int64_t j = i + 1; j <= side; ++j) element(i, j) = element(j, i);
    }
  }
  return std::nullopt;
}

}  // namespace orvanel::textio
