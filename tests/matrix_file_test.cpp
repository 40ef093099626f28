// Matrix files: the layouts that other tools write, read to the same values and labels, and the
// values that are refused.
#include "textio/matrix_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace orvanel::textio {
namespace {

using test_support::Scratch;

// Three objects: d(1,2) = 0.1, d(1,3) = 0.2, d(2,3) = 0.3.
const std::vector<float> kThree = {0, 0.1f, 0.2f, 0.1f, 0, 0.3f, 0.2f, 0.3f, 0};

// A labelled layout shows in the labels; which one it is, in the values read.
struct LayoutCase {
  const char* name;
  std::string bytes;
  // An empty vector means the layout has no labels; the values read must still equal kThree.
  std::vector<std::string> labels;
};

TEST(MatrixFile, LayoutsReadToTheSameValues) {
  // Triangles and condensed vectors are expanded into the full symmetric square, with zeros
  // written on the diagonal. So "values alone, no first line" (0.1, then 0.2 0.3) and scipy's
  // three values d(1,2), d(1,3), d(2,3) both give kThree. Decimal commas are read in the semicolon
  // layouts here.
  const LayoutCase cases[] = {
      {"plain blanks", "0 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n", {}},
      {"plain commas, byte-order mark",
       "\xEF\xBB\xBF"
       "0,0.1,0.2\r\n0.1,0,0.3\r\n0.2,0.3,0\r\n",
       {}},
      {"plain, first value quoted",
       "\"0\" 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n",
       {}},
      {"header of quoted numbers (R, no row names)",
       "\"1\" \"2\" \"3\"\n0 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n",
       {"1", "2", "3"}},
      {"header without corner and row labels (R write.table)",
       "\"a\" \"b\" \"c\"\n\"a\" 0 0.1 0.2\n\"b\" 0.1 0 0.3\n\"c\" 0.2 0.3 0\n",
       {"a", "b", "c"}},
      {"quoted corner and labels with commas (R write.csv)",
       "\"\",\"x, 1\",\"y, 2\",\"z\"\n\"x, 1\",0,0.1,0.2\n\"y, 2\",0.1,0,0.3\n\"z\",0.2,0.3,0\n",
       {"x, 1", "y, 2", "z"}},
      {"empty corner, numbers as labels (pandas)",
       ",0,1,2\n0,0.0,0.1,0.2\n1,0.1,0.0,0.3\n2,0.2,0.3,0.0\n",
       {"0", "1", "2"}},
      {"tabs, blanks inside labels (scikit-bio)",
       "\tsite a\tsite b\tsite c\nsite a\t0.0\t0.1\t0.2\nsite b\t0.1\t0.0\t0.3\n"
       "site c\t0.2\t0.3\t0.0\n",
       {"site a", "site b", "site c"}},
      {"named corner, CR LF, trailing empty lines",
       "site;x,a,b,c\r\na,0,0.1,0.2\r\nb,0.1,0,0.3\r\nc,0.2,0.3,0\r\n\r\n\r\n",
       {"a", "b", "c"}},
      {"row labels only (R, no column names)",
       "\"a\" 0 0.1 0.2\n\"b\" 0.1 0 0.3\n\"c\" 0.2 0.3 0\n",
       {"a", "b", "c"}},
      {"doubled and escaped quotes",
       "\"\",\"a\"\"1\",b,c\n\"a\"\"1\",0,0.1,0.2\nb,0.1,0,0.3\nc,0.2,0.3,0\n",
       {"a\"1", "b", "c"}},
      {"exponents",
       ",a,b,c\na,0,1e-1,2E-1\nb,1e-1,0,3e-1\nc,2e-1,3e-1,0\n",
       {"a", "b", "c"}},
      {"semicolons and decimal commas (R write.csv2)",
       "\"\";\"a\";\"b\";\"c\"\r\n\"a\";0;0,1;0,2\r\n\"b\";0,1;0;0,3\r\n\"c\";0,2;0,3;0\r\n",
       {"a", "b", "c"}},
      {"semicolons, values alone", "0;0,1;0,2\n0,1;0;0,3\n0,2;0,3;0\n", {}},
      {"every cell quoted (QUOTE_ALL)",
       "\"0\",\"0.1\",\"0.2\"\n\"0.1\",\"0\",\"0.3\"\n\"0.2\",\"0.3\",\" 0 \"\n",
       {}},
      {"every cell quoted, numbers as labels",
       "\"0\",\"1\",\"2\"\n\"0\",\"0.1\",\"0.2\"\n\"0.1\",\"0\",\"0.3\"\n\"0.2\",\"0.3\",\"0\"\n",
       {"0", "1", "2"}},
      {"PHYLIP square",
       "3\na    0 0.1 0.2\nb    0.1 0 0.3\nc    0.2 0.3 0\n",
       {"a", "b", "c"}},
      {"PHYLIP lower triangle with the diagonal",
       "   3\na 0\nb 0.1 0\nc 0.2 0.3 0\n",
       {"a", "b", "c"}},
      {"mothur lower triangle",
       "3\na\nb\t0.1\nc\t0.2\t0.3\n",
       {"a", "b", "c"}},
      {"values alone, with the diagonal", "0\n0.1 0\n0.2 0.3 0\n", {}},
      {"values alone, an empty first line", "\n0.1\n0.2 0.3\n", {}},
      {"values alone, no first line", "0.1\n0.2 0.3\n", {}},
      {"labelled, the first label alone",
       "a\nb,0.1\nc,0.2,0.3\n",
       {"a", "b", "c"}},
      {"R's printed dist",
       "    a   b\nb 0.1    \nc 0.2 0.3\n",
       {"a", "b", "c"}},
      {"empty cells above the diagonal (PRIMER)",
       ",a,b,c\na,,,\nb,0.1,,\nc,0.2,0.3,\n",
       {"a", "b", "c"}},
      {"condensed, one a line (scipy)", "1.0e-01\n2.0e-01\n3.0e-01\n", {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // survey is given the path of a scratch file holding the case's bytes, together with the
    // dimension 3. A failed outcome carries a message in place of a value.
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m", c.bytes), 3);
    ASSERT_TRUE(file.ok());
    // fits() tells whether the shape found suits three objects.
    EXPECT_TRUE(file.value().fits());
    EXPECT_EQ(file.value().labels(), c.labels);
    // Every slot starts at -1, so a cell that read leaves unwritten shows as a mismatch. This
    // includes a diagonal the file does not hold.
    std::vector<float> values(9, -1.0f);
    // An empty optional means success; values then holds the row-major 3 x 3 square.
    EXPECT_FALSE(file.value().read(values).has_value());
    EXPECT_EQ(values, kThree);
  }
}

// Shapes that are not a labelled layout of this dimension: read as plain values (and so refused
// or counted as before), or a labelled layout of another size, which does not fit.
TEST(MatrixFile, ShapesThatAreNotThisLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    // Whether labels were found, judged by a non-empty labels().
    bool labelled;
    bool fits;
  };
  // "two objects, not three" has nine cells counting the labels and the empty corner, enough for a
  // plain 3 x 3. Yet its labelled form is taken, and that does not fit. "a label in the first
  // value only" and "header with one row too few" are taken as nine plain values and fit, which
  // leaves the bad cell for read to refuse.
  const Case cases[] = {
      {"a label in the first value only", "NA 0.1 0.2\n0.1 0 0.3\n0.2 0.3 0\n", false,
       true},
      {"header with one row too few", "a b c\n0 0.1 0.2\n0.1 0 0.3\n", false, true},
      {"rows of unequal width", ",a,b,c\na,0,0.1,0.2\nb,0.1,0\nc,0.2,0.3,0\n", false,
       true},
      {"empty line inside", ",a,b,c\na,0,0.1,0.2\n\nb,0.1,0,0.3\nc,0.2,0.3,0\n",
       false, false},
      {"four objects, not three", ",a,b,c,d\na,0,1,1,1\nb,1,0,1,1\nc,1,1,0,1\nd,1,1,1,0\n",
       true, false},
      {"two objects, not three (would pass as 9 plain values)",
       "\"\",\"1\",\"2\"\n\"1\",0,0.5\n\"2\",0.5,0\n", true, false},
      {"PHYLIP count that the lines do not match", "3\na 0\nb 0.1 0\n", false, false},
      {"triangle of four objects", "\n1\n1 1\n1 1 1\n", false, false},
      {"condensed of four objects", "1\n1\n1\n1\n1\n1\n", false, false},
      {"semicolons, one row too few", "0;1;1\n1;0;1\n", false, false},
      {"semicolons, rows beyond any layout", "0;1;1\n1;0;1\n1;1;0\n1;1;0\n1;1;0\n1;1;0\n",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m", c.bytes), 3);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(!file.value().labels().empty(), c.labelled);
    EXPECT_EQ(file.value().fits(), c.fits);
  }
}

// Without a dimension the file tells it: labels, lines, triangles, or the whole square root of
// the number of plain values.
TEST(MatrixFile, DimensionFromTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    // The dimension that survey infers from the file.
    std::int64_t objects;
    // Whether values remain after the n x n that the inferred dimension uses.
    bool extra;
  };
  // Plain values give the largest square that fits: five values give 2 x 2 with one left over. Six
  // values, one per line, read as condensed, since 6 = 4 * 3 / 2 gives 4 objects. "1\n2 3" has two
  // rows, yet it gives 3 objects because the missing diagonal adds one.
  const Case cases[] = {
      {"plain square", "0 1 1\n1 0 1\n1 1 0\n", 3, false},
      {"plain values beyond a square", "0 1 1 0 7\n", 2, true},
      {"labelled", ",a,b\na,0,1\nb,1,0\n", 2, false},
      {"condensed", "1\n2\n3\n4\n5\n6\n", 4, false},
      {"as many values as a square", "1\n2\n3\n4\n", 2, false},
      {"lower triangle, diagonal of zeros", "0\n1 0\n2 3 0\n", 3, false},
      {"lower triangle, no diagonal", "1\n2 3\n", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // std::nullopt asks survey to find the dimension itself.
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m", c.bytes), std::nullopt);
    ASSERT_TRUE(file.ok());
    EXPECT_TRUE(file.value().fits());
    EXPECT_EQ(file.value().objects(), c.objects);
    EXPECT_EQ(file.value().has_extra_values(), c.extra);
  }
}

TEST(MatrixFile, ValuesThatAreNotNumbers) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  // Each message continues with the position in matrix rows and columns, counted from 1, and then
  // the cell's text in quotes.
  const std::string prefix = "Error: the matrix file has a value that is not a number at ";
  // Positions leave out header lines and label columns. In "NA among labels" the NA sits in the
  // fourth cell of the third line but is reported as row 2, column 3. Scanning stops at the first
  // bad cell, so "Inf" is reported before "NaN". Control bytes are shown as \x escapes, and long
  // texts are cut to 40 characters followed by "...".
  const Case cases[] = {
      {"NA among plain values", "0 0.1 0.2\n0.1 0 NA\n0.2 0.3 0\n", "row 2, column 3: \"NA\""},
      {"the first one counts", "0 Inf 0.2\nNaN 0 0.3\n0.2 0.3 0\n", "row 1, column 2: \"Inf\""},
      {"a quoted label out of place", "0 0.1 0.2\n\"b\" 0 0.3\n0.2 0.3 0\n",
       "row 2, column 1: \"b\""},
      {"an empty cell among labels", ",a,b,c\na,0,,0.2\nb,0.1,0,0.3\nc,0.2,0.3,0\n",
       "row 1, column 2: \"\""},
      {"NA among labels", ",a,b,c\na,0,0.1,0.2\nb,0.1,0,NA\nc,0.2,0.3,0\n",
       "row 2, column 3: \"NA\""},
      {"control characters shown escaped", "0 0.1 0.2\n0.1 0 \x1b[2J\n0.2 0.3 0\n",
       "row 2, column 3: \"\\x1B[2J\""},
      {"a quoted cell that is no whole number",
       "\"0\",\"0,9\",\"0.2\"\n\"0.1\",\"0\",\"0.3\"\n"
       "\"0.2\",\"0.3\",\"0\"\n",
       "row 1, column 2: \"0,9\""},
      {"NA between semicolons", "0;0,1;0,2\n0,1;0;NA\n0,2;0,3;0\n", "row 2, column 3: \"NA\""},
      {"a missing value in a triangle", "3\na\nb 0.1\nc NA 0.3\n", "row 3, column 1: \"NA\""},
      {"empty cells above the diagonal but one", ",a,b,c\na,,0.1,\nb,0.1,,\nc,0.2,0.3,\n",
       "row 1, column 1: \"\""},
      {"a long value shown in part", "0 0.1 0.2\n0.1 0 " + std::string(50, 'x') + "\n0.2 0.3 0\n",
       "row 2, column 3: \"" + std::string(40, 'x') + "...\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m", c.bytes), 3);
    ASSERT_TRUE(file.ok());
    // Survey has accepted the file and it fits, so the failure checked below comes from read
    // alone.
    ASSERT_TRUE(file.value().fits());
    std::vector<float> values(9);
    const std::optional<Failure> failure = file.value().read(values);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, prefix + c.want);
  }
}

TEST(MatrixFile, ExtraValues) {
  struct Case {
    const char* name;
    std::string bytes;
    // value_count for dimension 2.
    std::int64_t count;
    bool extra;
  };
  // value_count includes empty cells: a trailing comma adds one (5), and each empty last line adds
  // one (6), but neither counts as extra. has_extra_values turns true when a value with content
  // follows the four, as with "7 8" after an empty line, counted 4 + 1 + 2 = 7.
  const Case cases[] = {
      {"exactly n*n", "0 1 1 0\n", 4, false},
      {"empty last lines", "0 1 1 0\n\n\n", 6, false},
      {"comma at the end", "0,1,1,0,\n", 5, false},
      {"values after the matrix", "0 1 1 0\n7\n", 5, true},
      {"an empty one, then a value", "0 1 1 0\n\n7 8\n", 7, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m", c.bytes), 2);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.value().value_count(), c.count);
    EXPECT_EQ(file.value().has_extra_values(), c.extra);
  }
}

// The bytes of a .npy file: its header's dictionary, then the data as given.
std::string npy(const std::string& dictionary, const std::string& data, char version = 1) {
  // Pads the dictionary with blanks until 10 bytes plus the header plus its closing newline make a
  // multiple of 64.
  std::string header = dictionary;
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  // The magic string is followed by the major version, a zero minor version and the header length
  // as two bytes, low byte first.
  std::string bytes = "\x93NUMPY";
  bytes += version;
  bytes += '\0';
  bytes += static_cast<char>(header.size() & 0xff);
  bytes += static_cast<char>(header.size() >> 8);
  // Above version 1, two more zero bytes extend the length field to four bytes.
  if (version > 1) bytes += std::string(2, '\0');
  return bytes + header + data;
}

template <typename Number>
std::string npy_data(const std::vector<Number>& values, bool big_endian) {
  std::string data;
  for (const Number value : values) {
    char raw[sizeof(Number)];
    std::memcpy(raw, &value, sizeof raw);
    if (big_endian) std::reverse(raw, raw + sizeof raw);
    data.append(raw, sizeof raw);
  }
  return data;
}

TEST(MatrixFile, NumpyArrays) {
  // Floats widened to double convert exactly, so reading them back as float gives kThree.
  const std::vector<double> square(kThree.begin(), kThree.end());
  std::vector<float> fortran;  // the same matrix column by column
  // Column-major copy: slot k holds row k % 3, column k / 3, so slot 1 is kThree[3], the (2,1)
  // cell.
  for (std::size_t k = 0; k < 9; ++k) fortran.push_back(kThree[(k % 3) * 3 + k / 3]);
  struct Case {
    const char* name;
    std::string bytes;
    // nullopt lets the array's shape set the dimension; the condensed shape (3,) gives 3 objects
    // because 3 = 3 * 2 / 2.
    std::optional<std::int32_t> n;
  };
  const Case cases[] = {
      {"float64, C order",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 3), }", npy_data(square, false)),
       3},
      {"float32, big-endian, Fortran order",
       npy("{'descr': '>f4', 'fortran_order': True, 'shape': (3, 3), }", npy_data(fortran, true)),
       std::nullopt},
      {"condensed, version 2",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3,), }",
           npy_data(std::vector<double>{0.1f, 0.2f, 0.3f}, false), 2),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // The .npy suffix of the file name sends survey to the .npy reader, which is why the "text"
    // case in the next test is refused under that name.
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m.npy", c.bytes), c.n);
    ASSERT_TRUE(file.ok()) << file.failure().message;
    EXPECT_TRUE(file.value().fits());
    EXPECT_EQ(file.value().objects(), 3);
    std::vector<float> values(9, -1.0f);
    EXPECT_FALSE(file.value().read(values).has_value());
    EXPECT_EQ(values, kThree);
  }
}

// A .npy file that holds no matrix ends the run with a line naming what it holds.
TEST(MatrixFile, NumpyArraysThatAreRefused) {
  // Nine doubles of 0.5, 72 bytes, the data of a 3 x 3 array.
  const std::string nine = npy_data(std::vector<double>(9, 0.5), false);
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;  // the failure of the survey, or of the reading when it fits
  };
  const std::string not_npy = "Error: the matrix file is not a .npy matrix: ";
  // Each refusal names what the header holds: the element type, the shape as written, or the lack
  // of a dictionary. "cut short" keeps 70 of the 72 data bytes, fewer than the 9 values announced.
  // A NaN element is refused like NaN text, at row 1, column 3.
  const Case cases[] = {
      {"text", "0 1\n1 0\n", not_npy + "no .npy header of version 1, 2 or 3"},
      {"integers", npy("{'descr': '<i8', 'fortran_order': False, 'shape': (3, 3), }", nine),
       not_npy + "elements of type '<i8', not float32 or float64"},
      {"three dimensions",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (1, 3, 3), }", nine),
       not_npy + "an array of shape (1, 3, 3), not n x n nor a condensed vector of n(n - 1)/2"},
      {"not square", npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 4), }", nine),
       not_npy + "an array of shape (3, 4), not n x n nor a condensed vector of n(n - 1)/2"},
      {"a vector of no triangle",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (4,), }", nine),
       not_npy + "an array of shape (4,), not n x n nor a condensed vector of n(n - 1)/2"},
      {"blanks within a size",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (0 3,), }", nine),
       not_npy + "an array of shape (0 3,), not n x n nor a condensed vector of n(n - 1)/2"},
      {"no dictionary", npy("shape (3, 3)", nine),
       not_npy + "its header is not numpy's dictionary"},
      {"cut short",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 3), }", nine.substr(0, 70)),
       "Error: the matrix file ends before the 9 values its .npy header announces"},
      {"NaN",
       npy("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 3), }",
           npy_data(std::vector<double>{0, 1, std::nan(""), 1, 0, 1, 1, 1, 0}, false)),
       "Error: the matrix file has a value that is not a number at row 1, column 3: \"nan\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const Outcome<MatrixFile> file = MatrixFile::survey(scratch.file("m.npy", c.bytes), 3);
    // Some cases are refused by survey and others by read; the expected message is compared at
    // whichever step fails.
    if (!file.ok()) {
      EXPECT_EQ(file.failure().message, c.want);
      continue;
    }
    ASSERT_TRUE(file.value().fits());
    std::vector<float> values(9);
    const std::optional<Failure> failure = file.value().read(values);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, c.want);
  }
}

TEST(MatrixFile, FileThatCannotBeOpened) {
  Scratch scratch;
  // The name lies in the scratch directory, but no file is written there.
  const std::string name = (scratch.dir() / "missing.txt").string();
  const Outcome<MatrixFile> file = MatrixFile::survey(name, 3);
  ASSERT_FALSE(file.ok());
  // The message ends with the system's text for the failed open.
  EXPECT_EQ(file.failure().message,
            "Error: cannot open the matrix file \"" + name + "\": No such file or directory");
}

}  // namespace
}  // namespace orvanel::textio
