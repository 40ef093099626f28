// The library's split scan: the same numbers as the program's result files for the example,
// whatever the layout, precision and threads, with and without shared orders, and from the
// example's table; its errors; progress and cancelling.
#include "library/orvanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace orvanel {
namespace {

// Every data path below is built from this root, so the tests find their files in the source tree
// whatever directory they run from.
const std::string kSource = ORVANEL_SOURCE_DIR;

// The example's 20 x 20 matrix, as the file holds it.
std::vector<double> dune_square() {
  std::ifstream file(kSource + "/examples/dune-bray-curtis.txt");
  // The matrix is read as whitespace-separated numbers up to the first thing that is not one; a
  // missing file gives an empty vector, which the size assertions then catch.
  return {std::istream_iterator<double>(file), std::istream_iterator<double>()};
}

// Keeps the upper triangle row by row, pairs (i, j) with i < j, giving n(n-1)/2 values: for n = 4
// the order is (0,1), (0,2), (0,3), (1,2), (1,3), (2,3), which is how kLine is laid out, and for n
// = 20 it gives 190 values.
std::vector<double> condensed(const std::vector<double>& square, std::size_t n) {
  std::vector<double> values;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) values.push_back(square[i * n + j]);
  }
  return values;
}

std::vector<std::string> file_lines(const std::string& name) {
  // Binary mode keeps any '\r' in the line, so it can be stripped below; files written with CRLF
  // then compare equal to records built without terminators.
  std::ifstream file(kSource + "/tests/library/" + name, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A cell as the result files write a number: up to 7 significant digits.
std::string cell(double value) {
  // The comparison is also true for -0.0, which "%.7g" would print as "-0", so both zeros become
  // "0".
  if (value == 0.0) return "0";
  char text[32];
  // "%.7g" rounds to 7 significant digits and drops trailing zeros, for example 0.123456789
  // becomes "0.1234568" and 0.5 becomes "0.5".
  std::snprintf(text, sizeof text, "%.7g", value);
  return text;
}

// An unexpected Error is recorded as a test failure, but an empty Result is still returned, so the
// calling test goes on and its own checks fail on the missing splits instead of crashing.
Result scanned(const Matrix& matrix, const Options& options,
               const ProgressCallback& progress = {}) {
  std::variant<Result, Error> outcome = split_scan(matrix, options, progress);
  if (const Error* error = std::get_if<Error>(&outcome)) ADD_FAILURE() << error->message;
  return std::holds_alternative<Result>(outcome) ? std::get<Result>(outcome) : Result{};
}

// The reverse of scanned: a Result here fails the expectation and yields a default Error, whose
// kind and message then fail the caller's comparisons.
Error failed(const Matrix& matrix, const Options& options, const ProgressCallback& progress = {}) {
  std::variant<Result, Error> outcome = split_scan(matrix, options, progress);
  EXPECT_TRUE(std::holds_alternative<Error>(outcome));
  return std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome) : Error{};
}

// The records of the result file the program writes for the splits.
std::vector<std::string> result_records(const Result& result) {
  // The header record is compared as text, quotes included, with the first line of the result
  // file.
  std::vector<std::string> records = {"\"n1\",\"n2\",\"mrb\",\"mrw\",\"R\",\"p(R)\""};
  for (const Split& split : result.splits) {
    records.push_back(std::to_string(split.n1) + "," + std::to_string(split.n2) + "," +
                      cell(split.mrb) + "," + cell(split.mrw) + "," + cell(split.r) + "," +
                      cell(split.p_single));
  }
  return records;
}

// One run of the example: the layout the matrix is given in, whether its values go in as float
// copies, the thread count passed to Options, and whether orders are shared, which also picks the
// file set compared with.
struct LayoutCase {
  const char* name;
  Matrix::Layout layout;
  bool single;
  std::int32_t threads;
  bool shared;
};

class DuneExample : public ::testing::TestWithParam<LayoutCase> {};

// The example run with --seed 7 --zones, and with --shared-permutations too, wrote the files
// compared with.
TEST_P(DuneExample, GivesTheProgramsResultFiles) {
  const LayoutCase& c = GetParam();
  const std::vector<double> square = dune_square();
  ASSERT_EQ(square.size(), 400u);
  const std::vector<double> doubles =
      c.layout == Matrix::Layout::square ? square : condensed(square, 20);
  // Built for every case but only put into the matrix when the case asks for single precision; the
  // vector must live as long as the span that points into it.
  const std::vector<float> singles(doubles.begin(), doubles.end());
  Matrix matrix{c.layout, 20, std::span<const double>(doubles), {}};
  if (c.single) matrix.values = std::span<const float>(singles);
  Options options;
  options.seed = 7;
  options.threads = c.threads;
  options.zones = true;
  options.shared_permutations = c.shared;
  const Result result = scanned(matrix, options);
  // Both file sets come from runs with seed 7, so the seed in Options must stay 7 for the numbers
  // to match.
  const std::string files = c.shared ? "dune-seed-7-shared" : "dune-seed-7";

  std::vector<std::string> zone_records;
  for (const Split& split : result.splits) {
    // The statistic is narrowed to float before formatting, so it is compared at single precision
    // whatever precision the run used.
    zone_records.push_back(std::to_string(split.n1) + "," + cell(split.p_scan) + "," +
                           cell(static_cast<float>(split.statistic)));
  }
  EXPECT_EQ(result_records(result), file_lines(files + ".out"));
  ASSERT_TRUE(result.best);
  // The split with the largest R in the example is the one with 13 objects in the first group.
  EXPECT_EQ(result.splits[*result.best].n1, 13);
  EXPECT_EQ(result.seed, 7);
  EXPECT_TRUE(result.warnings.empty());

  // The zones file: the splits' adjusted p, then the tests and the zones.
  std::vector<std::string> expected_splits;
  std::vector<std::string> expected_rest;
  // Lines are split on every comma with no regard for quotes, and rows are told apart by their
  // first cell, quoted as in the file; the columns picked out are the ones that match the fields
  // formatted below.
  for (const std::string& line : file_lines(files + ".zones.csv")) {
    std::vector<std::string> cells;
    std::stringstream stream(line);
    for (std::string text; std::getline(stream, text, ',');) cells.push_back(text);
    if (cells[0] == "\"split\"") {
      expected_splits.push_back(cells[4] + "," + cells[8] + "," + cells[13]);
    }
    // The test fields are put in the order they are built from ZoneTest below (first, last, after,
    // r, statistic, p, accepted), not in the file's column order.
    if (cells[0] == "\"test\"") {
      expected_rest.push_back("test " + cells[1] + " " + cells[2] + " " + cells[3] + " " +
                              cells[6] + " " + cells[13] + " " + cells[8] + " " + cells[9]);
    }
    // expected_rest keeps the file's row order, while rest lists every test before any zone, so
    // the comparison holds only while the file writes all test rows before its zone rows.
    if (cells[0] == "\"zone\"") expected_rest.push_back("zone " + cells[1] + " " + cells[2]);
  }
  std::vector<std::string> rest;
  for (const ZoneTest& test : result.zone_tests) {
    rest.push_back("test " + std::to_string(test.first) + " " + std::to_string(test.last) + " " +
                   std::to_string(test.after) + " " + cell(static_cast<float>(test.r)) + " " +
                   cell(static_cast<float>(test.statistic)) + " " + cell(test.p) + " " +
                   (test.accepted ? "TRUE" : "FALSE"));
  }
  for (const Zone& zone : result.zones) {
    rest.push_back("zone " + std::to_string(zone.first) + " " + std::to_string(zone.last));
  }
  EXPECT_EQ(zone_records, expected_splits);
  EXPECT_EQ(rest, expected_rest);
}

// The cases cover both layouts, both precisions and thread counts 0 to 3, and the lambda makes
// each case's name the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DuneExample,
    ::testing::Values(LayoutCase{"square_double", Matrix::Layout::square, false, 1, false},
                      LayoutCase{"condensed_double", Matrix::Layout::condensed, false, 2, false},
                      LayoutCase{"square_single", Matrix::Layout::square, true, 3, false},
                      LayoutCase{"condensed_single", Matrix::Layout::condensed, true, 0, false},
                      LayoutCase{"shared_square_double", Matrix::Layout::square, false, 1, true},
                      LayoutCase{"shared_condensed_single", Matrix::Layout::condensed, true, 0,
                                 true}),
    [](const ::testing::TestParamInfo<LayoutCase>& c) { return std::string(c.param.name); });

// The example's table of 20 plots by 30 species (tests/data/species/dune.csv): its values and
// the plots' labels.
struct DuneTable {
  std::vector<double> values;
  std::vector<std::string> labels;
};

DuneTable dune_table() {
  std::ifstream file(kSource + "/tests/data/species/dune.csv");
  DuneTable table;
  std::string line;
  // The first line holds the species' names and is skipped.
  std::getline(file, line);  // the species' names
  while (std::getline(file, line)) {
    std::stringstream cells(line);
    std::string text;
    std::getline(cells, text, ',');
    // The label is the first cell with its first and last characters removed, so a quoted "1"
    // becomes 1; the remaining 30 cells of the row are parsed as numbers.
    table.labels.push_back(text.substr(1, text.size() - 2));
    while (std::getline(cells, text, ',')) table.values.push_back(std::stod(text));
  }
  return table;
}

// `orvanel --seed 7 --distance bray --matrix tests/data/species/dune.csv` wrote the file.
TEST(LibraryTable, GivesTheProgramsResultFileForTheExamplesTable) {
  const DuneTable table = dune_table();
  ASSERT_EQ(table.values.size(), 600u);
  const std::vector<float> singles(table.values.begin(), table.values.end());
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "single" : "double");
    // A table layout takes the number of columns as its last field; 20 rows of 30 columns account
    // for the 600 values checked above.
    Matrix matrix{Matrix::Layout::table, 20, std::span<const double>(table.values), table.labels,
                  30};
    if (single) matrix.values = std::span<const float>(singles);
    Options options;
    options.seed = 7;
    options.distance = "bray";
    EXPECT_EQ(result_records(scanned(matrix, options)), file_lines("dune-table-bray-seed-7.out"));
  }
}

// Four objects on a line: small enough to say what each error is about.
const std::vector<double> kLine = {1, 2, 3, 1, 2, 1};  // condensed, n = 4

// kLine holds the distances |i - j| between four points at 0, 1, 2 and 3 on a line, so every error
// case has a valid matrix to start from.
Matrix line_matrix() { return {Matrix::Layout::condensed, 4, std::span<const double>(kLine), {}}; }

// Four objects by two variables.
const std::vector<double> kTable = {1, -1, 2, 3, 4, 5, 1, 1};

// Row 1 of kTable is (1, -1), and its -1 is the negative value the sqrt case reports at row 1,
// column 2.
Matrix table_matrix(std::span<const double> values) {
  return {Matrix::Layout::table, 4, values, {}, 2};
}

// Group minima of 1 and 9 permutations keep every run on four objects short.
Options small_options() {
  Options options;
  options.min_n1 = 1;
  options.min_n2 = 1;
  options.permutations = 9;
  return options;
}

TEST(LibraryErrors, ComeBackWithTheirKindAndMessage) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> with_nan = {1, 2, nan, 1, 2, 1};
  const std::vector<double> too_large = {1, 2, 1e300, 1, 2, 1};
  const std::vector<double> table_with_nan = {1, 2, nan, 3, 4, 5, 1, 1};
  const std::vector<double> table_with_zeros = {0, 0, 2, 3, 4, 5, 1, 1};
  // Wrong value counts, no objects, and a label count that differs from the object count all end
  // in this one message.
  const std::string size = "Error: total number of objects does not match matrix size";
  // change is a plain function pointer, which the captureless lambdas below convert to; each case
  // applies it to a fresh copy of small_options.
  struct Case {
    const char* name;
    Matrix matrix;
    void (*change)(Options&);
    Error::Kind kind;
    std::string message;
  };
  // Worked counts: "short" gives 6 values where a condensed n = 5 needs 10, and "square of a
  // triangle" gives 6 where a square n = 4 needs 16. In "nan" the third condensed value is the
  // pair (0, 3), reported 1-based as row 1, column 4; 1e300 sits at the same place and, being
  // outside float's range, gets the same message. In "table nan" the third value of a 2-column
  // table is row 2, column 1.
  const std::vector<Case> cases = {
      {"short",
       {Matrix::Layout::condensed, 5, std::span<const double>(kLine), {}},
       [](Options&) {},
       Error::Kind::value,
       size},
      {"square of a triangle",
       {Matrix::Layout::square, 4, std::span<const double>(kLine), {}},
       [](Options&) {},
       Error::Kind::value,
       size},
      {"no objects",
       {Matrix::Layout::square, 0, std::span<const double>(), {}},
       [](Options&) {},
       Error::Kind::value,
       size},
      {"labels",
       {Matrix::Layout::condensed, 4, std::span<const double>(kLine), {"a", "b"}},
       [](Options&) {},
       Error::Kind::value,
       size},
      {"nan",
       {Matrix::Layout::condensed, 4, std::span<const double>(with_nan), {}},
       [](Options&) {},
       Error::Kind::value,
       "Error: the matrix has a value that is not a number at row 1, column 4"},
      {"beyond single precision",
       {Matrix::Layout::condensed, 4, std::span<const double>(too_large), {}},
       [](Options&) {},
       Error::Kind::value,
       "Error: the matrix has a value that is not a number at row 1, column 4"},
      {"permutations", line_matrix(), [](Options& o) { o.permutations = -1; }, Error::Kind::value,
       "Error: the number of permutations must be 0 or more"},
      {"threads", line_matrix(), [](Options& o) { o.threads = 1025; }, Error::Kind::value,
       "Error: the number of threads must be from 1 to 1024"},
      {"alpha 0", line_matrix(), [](Options& o) { o.alpha = 0; }, Error::Kind::value,
       "Error: alpha needs a number between 0 and 1"},
      {"alpha 1", line_matrix(), [](Options& o) { o.alpha = 1; }, Error::Kind::value,
       "Error: alpha needs a number between 0 and 1"},
      {"minima", line_matrix(),
       [](Options& o) { o.min_n1 = std::numeric_limits<std::int32_t>::min(); }, Error::Kind::value,
       "Error: minimum group sizes out of range"},
      {"distance of a matrix", line_matrix(), [](Options& o) { o.distance = "bray"; },
       Error::Kind::value, "Error: a distance method goes with a table"},
      {"transform without distance", line_matrix(), [](Options& o) { o.transform = "sqrt"; },
       Error::Kind::value, "Error: transform and binary go with a distance method"},
      {"binary without distance", line_matrix(), [](Options& o) { o.binary = true; },
       Error::Kind::value, "Error: transform and binary go with a distance method"},
      {"table without distance", table_matrix(kTable), [](Options&) {}, Error::Kind::value,
       "Error: a table needs a distance method"},
      {"unknown method", table_matrix(kTable), [](Options& o) { o.distance = "brey"; },
       Error::Kind::value, "Error: unknown distance method \"brey\""},
      {"unknown transform", table_matrix(kTable),
       [](Options& o) {
         o.distance = "bray";
         o.transform = "cube";
       },
       Error::Kind::value, "Error: unknown transform \"cube\""},
      {"table without columns",
       {Matrix::Layout::table, 4, std::span<const double>(kTable), {}, 0},
       [](Options& o) { o.distance = "bray"; },
       Error::Kind::value,
       size},
      {"table short", table_matrix(std::span(kTable).first(7)),
       [](Options& o) { o.distance = "bray"; }, Error::Kind::value, size},
      {"table nan", table_matrix(table_with_nan), [](Options& o) { o.distance = "bray"; },
       Error::Kind::value, "Error: the table has a value that is not a number at row 2, column 1"},
      // The program's lines for the table's problems.
      {"negative for the transform", table_matrix(kTable),
       [](Options& o) {
         o.distance = "bray";
         o.transform = "sqrt";
       },
       Error::Kind::value,
       "Error: the table has a negative value at row 1, column 2 (-1); the transform sqrt needs "
       "values of 0 or more"},
      {"rows of zeros", table_matrix(table_with_zeros), [](Options& o) { o.distance = "jaccard"; },
       Error::Kind::value,
       "Error: row 1 of the table is all zeros, for which the method jaccard is not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options = small_options();
    c.change(options);
    const Error error = failed(c.matrix, options);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.message, c.message);
  }
}

TEST(LibraryScan, WarnsOfAnAsymmetricSquareMatrixAndReadsItsUpperTriangle) {
  // Only the lower cell (1, 0) = 9 breaks symmetry; the upper triangle reads 1, 2, 3, 1, 2, 1,
  // exactly kLine, so every split's R and hit count must equal those of line_matrix.
  const std::vector<double> square = {0, 1, 2, 3,  //
                                      9, 0, 1, 2,  //
                                      2, 1, 0, 1,  //
                                      3, 2, 1, 0};
  const Result asymmetric =
      scanned({Matrix::Layout::square, 4, std::span<const double>(square), {}}, small_options());
  const Result triangle = scanned(line_matrix(), small_options());
  EXPECT_EQ(asymmetric.warnings,
            std::vector<std::string>{
                "Warning: the matrix is not symmetric; its upper triangle was read"});
  ASSERT_EQ(asymmetric.splits.size(), triangle.splits.size());
  for (std::size_t k = 0; k < triangle.splits.size(); ++k) {
    EXPECT_EQ(asymmetric.splits[k].r, triangle.splits[k].r);
    EXPECT_EQ(asymmetric.splits[k].hits, triangle.splits[k].hits);
  }
}

TEST(LibraryScan, SplitsWithoutPairsInOneClassAndNoPermutationsGiveNaN) {
  Options options = small_options();
  // A minimum of 0 adds the split n1 = 0, which makes the four splits checked below.
  options.min_n1 = 0;
  options.permutations = 0;
  const Result result = scanned(line_matrix(), options);
  ASSERT_EQ(result.splits.size(), 4u);
  EXPECT_TRUE(std::isnan(result.splits[0].r));  // n1 = 0: no between-group pair
  // With no permutations there is nothing to compare the observed R with, so p is NaN even where R
  // is defined.
  EXPECT_TRUE(std::isnan(result.splits[1].p));
  ASSERT_TRUE(result.best);
  EXPECT_FALSE(std::isnan(result.splits[*result.best].r));
}

TEST(LibraryScan, ReportsProgressAndStopsWhenTheCallbackSaysSo) {
  const std::vector<double> square = dune_square();
  const Matrix matrix{Matrix::Layout::square, 20, std::span<const double>(square), {}};
  std::vector<std::int64_t> done;
  scanned(matrix, Options{}, [&](const Progress& progress) {
    // With default Options the 20-object example has 15 splits, and every call reports that total.
    EXPECT_EQ(progress.splits, 15);
    EXPECT_GE(progress.work_share, 0.0);
    EXPECT_LE(progress.work_share, 1.0);
    done.push_back(progress.splits_done);
    return true;
  });
  ASSERT_FALSE(done.empty());
  // Calls may be repeated or skipped, but the count of splits done never goes down and ends at all
  // 15.
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_EQ(done.back(), 15);

  const Error error =
      failed(matrix, Options{}, [&](const Progress& progress) { return progress.splits_done < 2; });
  EXPECT_EQ(error.kind, Error::Kind::cancelled);
  EXPECT_EQ(error.message, "Error: the run was cancelled");
}

// Shared orders tell the share of the orders swept; the splits come after the last one.
TEST(LibraryScan, ReportsTheSharedOrdersProgressAndStopsWhenTheCallbackSaysSo) {
  const std::vector<double> square = dune_square();
  const Matrix matrix{Matrix::Layout::square, 20, std::span<const double>(square), {}};
  Options options;
  options.shared_permutations = true;
  options.threads = 2;
  std::vector<double> shares;
  const Result result = scanned(matrix, options, [&](const Progress& progress) {
    EXPECT_EQ(progress.splits, 15);
    // Here work_share tracks the shared orders swept; it must rise monotonically and reach exactly
    // 1.0 before the splits are produced.
    shares.push_back(progress.work_share);
    return true;
  });
  EXPECT_EQ(result.splits.size(), 15u);
  ASSERT_GT(shares.size(), 1u);
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_EQ(shares.back(), 1.0);

  // Refusing at the very first call also cancels a shared-order run.
  const Error error = failed(matrix, options, [](const Progress&) { return false; });
  EXPECT_EQ(error.kind, Error::Kind::cancelled);
}

}  // namespace
}  // namespace orvanel
