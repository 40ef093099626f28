// Matrix files as people and their tools write them: plain values, or labelled layouts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "textio/input_file.h"
#include "textio/npy_file.h"
#include "textio/outcome.h"
#include "textio/value_reader.h"

namespace orvanel::textio {

// One cell of a line cut at its separators.
struct Cell {
  std::string text;
  bool quoted = false;
  bool cut = false;  // longer than kValueLimit

  // Nothing between its separators (a cut cell held text).
  bool empty() const { return text.empty() && !cut; }
};

// The lines of a file cut into cells as the labelled layouts are cut (the byte-order mark
// skipped, the separator learnt from the first line), for files of other shapes than n by n.
class CellLines {
 public:
  static Outcome<CellLines> open(const std::string& name);
  CellLines(CellLines&&) noexcept;
  CellLines& operator=(CellLines&&) noexcept;
  ~CellLines();

  // The next line's cells, all of them; false at the end of the data. `blank` when the line
  // holds nothing but blanks.
  bool next_line(std::vector<Cell>& cells, bool& blank);
  // A label is quoted, or is text that is not a number.
  bool is_label(const Cell& cell) const;
  // The cell as a number value of the free format; between semicolons a comma is its decimal
  // mark.
  NumberValue number(const Cell& cell) const;

 private:
  CellLines();
  bool decimal_comma_ = false;
  struct Cutter;
  std::unique_ptr<Cutter> cutter_;
};

// How a matrix file holds its n-by-n values.
enum class MatrixLayout {
  plain,               // values alone, row by row, in free format
  header,              // a line of n labels, then n lines of n values
  corner_header_rows,  // a corner cell and n labels, then n lines of a label and n values
  header_rows,         // a line of n labels, then n lines of a label and n values
  rows,                // n lines of a label and n values
  grid,                // n lines of n values between semicolons
  count_rows,          // a line holding n, then n lines of a label and n values (PHYLIP)
  lower,               // a lower triangle, with or without its diagonal and labels
  condensed,           // the n(n - 1)/2 values above the diagonal, row by row, one a line
  npy,                 // numpy's binary array: a name that ends in .npy
};

// A matrix file looked over before its values are read: its layout, and for plain values
// their count. The layouts with labels are those that R (write.table, write.csv), pandas
// (to_csv), scikit-bio (DistanceMatrix.write) and spreadsheets (CSV, with or without a
// byte-order mark) write: cells cut at tabs, else at commas, else at runs of blanks, labels
// quoted or not. A label is a cell in quotes or one that is not a number; a file of numbers
// alone is always plain, except one whose first line starts with an empty cell and whose n + 1
// lines all hold n + 1 cells (pandas' default labels 0 ... n-1 are numbers).
class MatrixFile {
 public:
  // Opens the named file and learns its layout for the dimension n, or without one for the
  // dimension the file holds; a plain file's values are counted as the counting pass does (a
  // read, then the end-of-file test, until the end). A file that cannot be opened gives its
  // failure.
  static Outcome<MatrixFile> survey(const std::string& name, std::optional<std::int32_t> n);

  // Whether the file holds an n-by-n matrix: a layout of n objects, or plain values with
  // n*n <= count < (n+1)*(n+1); without n, whether it holds at least one object.
  bool fits() const;
  // The number of objects: n when it was given, else the file's own (for plain values the
  // whole square root of their count).
  std::int64_t objects() const;
  // Plain files: the number of values, and whether some value after the first n*n is not
  // empty (an empty last line or a comma at the end are).
  std::int64_t value_count() const { return value_count_; }
  bool has_extra_values() const { return extra_values_; }
  // The objects' labels, in matrix order; empty for a plain file (a labelled layout has at
  // least one object).
  const std::vector<std::string>& labels() const { return labels_; }

  // Reads the n*n values row by row into `elements`. The first value in which no number begins
  // (NA, a word, a label out of place, an empty cell among labelled values, a value longer than
  // 4096 characters) is a failure naming its row and column.
  std::optional<Failure> read(std::span<float> elements) const;

 private:
  MatrixFile(std::string name, std::optional<std::int32_t> n) : name_(std::move(name)), n_(n) {}
  // Cuts the file's lines at `separator` and takes the layout whose shape they have, if any.
  void learn_layout(InputFile& file, char separator);

  std::string name_;
  std::optional<std::int32_t> n_;
  MatrixLayout layout_ = MatrixLayout::plain;
  char separator_ = ' ';  // cells: '\t', ';' (with decimal commas), ',' or ' ' for runs of blanks
  std::size_t skipped_lines_ = 0;   // lines before the values: labels or the number of objects
  std::size_t first_value_ = 0;     // the cell of a line where its values begin (after a label)
  bool diagonal_ = false;           // a lower triangle holds its diagonal
  bool first_row_written_ = false;  // a lower triangle without it has a line for the first row
  std::int64_t objects_ = 0;        // the number of objects the file holds (-1: none that fits)
  NpyArray npy_;                    // a .npy file's array
  std::int64_t value_count_ = 0;
  bool extra_values_ = false;
  std::vector<std::string> labels_;
};

// The failure for a matrix (or table) whose number of objects is not the one asked for. In
// the header: the library and its bindings use it without the reader.
inline Failure size_mismatch() {
  return Failure{"Error: total number of objects does not match matrix size"};
}

// The failure for a matrix value that is not a number, its text shown in part when long and
// with control characters escaped.
Failure not_a_number(std::int64_t row, std::int64_t column, std::string_view text);

}  // namespace orvanel::textio
