// Matrix files as people and their tools write them: plain values, or labelled layouts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "textio/input_file.h"
#include "textio/outcome.h"
#include "textio/value_reader.h"

namespace orvanel::textio {

// One cell of a line cut at its separators.
struct Cell {
  std::string text;
  bool quoted = false;
  bool cut = false;  // longer than kValueLimit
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
  static bool is_label(const Cell& cell);
  // The cell as a number value of the free format.
  static NumberValue number(const Cell& cell);

 private:
  CellLines();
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
  // Opens the named file and learns its layout; a plain file's values are counted as the
  // counting pass does (a read, then the end-of-file test, until the end). A file that cannot
  // be opened gives its failure.
  static Outcome<MatrixFile> survey(const std::string& name, std::int32_t n);

  MatrixLayout layout() const { return layout_; }
  // Whether the file holds an n-by-n matrix: a labelled layout of n objects, or plain values
  // with n*n <= count < (n+1)*(n+1).
  bool fits() const;
  // Plain files: the number of values, and whether some value after the first n*n is not
  // empty (an empty last line or a comma at the end are).
  std::int64_t value_count() const { return value_count_; }
  bool has_extra_values() const { return extra_values_; }
  // The objects' labels, in matrix order; empty for a plain file.
  const std::vector<std::string>& labels() const { return labels_; }

  // Reads the n*n values row by row into `elements`. The first value in which no number begins
  // (NA, a word, a label out of place, an empty cell among labelled values, a value longer than
  // 4096 characters) is a failure naming its row and column.
  std::optional<Failure> read(std::span<float> elements) const;

 private:
  MatrixFile(std::string name, std::int32_t n) : name_(std::move(name)), n_(n) {}
  // Cuts the file's lines at `separator` and takes a labelled layout when their shape is one.
  void learn_layout(InputFile& file, char separator);

  std::string name_;
  std::int32_t n_;
  MatrixLayout layout_ = MatrixLayout::plain;
  char separator_ = ' ';      // labelled layouts: '\t', ',' or ' ' for runs of blanks
  std::int64_t objects_ = 0;  // labelled layouts: the number of objects the file holds
  std::int64_t value_count_ = 0;
  bool extra_values_ = false;
  std::vector<std::string> labels_;
};

// The failure for a matrix value that is not a number, its text shown in part when long and
// with control characters escaped.
Failure not_a_number(std::int64_t row, std::int64_t column, std::string_view text);

}  // namespace orvanel::textio
