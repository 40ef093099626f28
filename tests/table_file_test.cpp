// Tables of samples by variables: the layouts other tools write read to the same values and
// labels, and the tables that are refused with their one line.
#include "textio/table_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"

namespace orvanel::textio {
namespace {

using test_support::Scratch;

// The two rows of three numbers that every layout holds, flattened row by row: row one is 1, 0,
// 3.5 and row two is 2, 1, 0, matching how table.values is compared.
const std::vector<double> kValues = {1, 0, 3.5, 2, 1, 0};

// Every case is the same 2-by-3 table written another way. Whatever the separator, quoting, line
// ends, byte-order mark or blank lines, the reader must give these numbers. It gives row labels
// only when the file has a label column, and an empty vector otherwise.
TEST(TableFile, LayoutsReadToTheSameValues) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> labels;
  } cases[] = {
      {"R write.csv",
       "\"\",\"Achimill\",\"Agrostol\",\"Airaprae\"\n\"a\",1,0,3.5\n\"b\",2,1,0\n",
       {"a", "b"}},
      {"R write.table",
       "\"Achimill\" \"Agrostol\" \"Airaprae\"\n\"a\" 1 0 3.5\n\"b\" 2 1 0\n",
       {"a", "b"}},
      {"pandas to_csv, numbers as row labels", ",x,y,z\n0,1,0,3.5\n1,2,1,0\n", {"0", "1"}},
      {"spreadsheet: byte-order mark, named corner, CR LF, blank line at the end",
       "\xEF\xBB\xBFSite,x,y,z\r\nS 1,1,0,3.5\r\nS 2,2,1,0\r\n\r\n",
       {"S 1", "S 2"}},
      {"tabs, header without row labels", "x\ty\tz\n1\t0\t3.5\n2\t1\t0\n", {}},
      {"row labels without header", "a 1 0 3.5\nb 2 1 0\n", {"a", "b"}},
      {"numbers alone, blank lines between", "1 0 3.5\n\n2   1 0\n", {}},
      {"blank lines before the header", "\n  \nx y z\n1 0 3.5\n2 1 0\n", {}},
      {"quoted labels holding commas",
       "\"\",\"x\",\"y\",\"z\"\n\"a, 1\",1,0,3.5\n\"b\",2,1,0\n",
       {"a, 1", "b"}},
      {"R write.csv2: semicolons, decimal commas",
       "\"\";\"x\";\"y\";\"z\"\r\n\"a\";1;0;3,5\r\n\"b\";2;1;0\r\n",
       {"a", "b"}},
  };
  // Each case gets its own scratch directory, kept when a check fails, so the failing file can be
  // looked at.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    const std::string name = scratch.file("table", c.bytes);
    // The 2 is the expected number of rows. It is checked against the rows the file holds, not
    // used to cut the file short.
    const Outcome<TableFile> read = read_table_file(name, 2);
    ASSERT_TRUE(read.ok()) << read.failure().message;
    // Without the number of rows, the table tells it.
    const Outcome<TableFile> counted = read_table_file(name, std::nullopt);
    ASSERT_TRUE(counted.ok());
    EXPECT_EQ(counted.value().table.rows, 2);
    EXPECT_EQ(read.value().table.rows, 2);
    // The label column is not counted. For example, "\"a\",1,0,3.5" has four cells but gives 3
    // columns.
    EXPECT_EQ(read.value().table.columns, 3);
    // In the write.csv2 case, "3,5" reads as 3.5 because the semicolon is the separator there.
    EXPECT_EQ(read.value().table.values, kValues);
    // The first column is taken as labels even when it holds numbers. The pandas case gives the
    // strings "0" and "1" rather than a fourth column of values.
    EXPECT_EQ(read.value().row_labels, c.labels);
  }
}

// Rows and columns in the messages count from 1, without the header and the label column. In "NA
// cell", NA is in the first data row, second number column, hence "row 1, column 2". Where there
// is no header, as in "factor column without header", a text column is named by its number.
TEST(TableFile, RefusedWithOneLine) {
  const struct {
    const char* name;
    std::string bytes;
    // The dimension passed to the reader. "more rows than the dimension" and "fewer rows" both
    // compare it with the rows the file holds.
    std::int32_t rows;
    std::string line;
  } cases[] = {
      {"NA cell", "\"\",\"x\",\"y\"\n\"a\",1,NA\n\"b\",2,1\n", 2,
       "Error: the matrix file has a value that is not a number at row 1, column 2: \"NA\""},
      {"empty cell", "\"\",\"x\",\"y\"\n\"a\",1,2\n\"b\",,1\n", 2,
       "Error: the matrix file has a value that is not a number at row 2, column 1: \"\""},
      {"word among numbers, without labels", "1 2\n3 abc\n", 2,
       "Error: the matrix file has a value that is not a number at row 2, column 2: \"abc\""},
      {"factor column", "Site,Habitat,x\nS1,wet,1\nS2,dry,0\n", 2,
       "Error: column \"Habitat\" of the table is text; only numbers can be used"},
      {"factor column without header", "1 wet 2\n3 dry 4\n", 2,
       "Error: column 2 of the table is text; only numbers can be used"},
      {"more rows than the dimension", "1 2\n3 4\n5 6\n", 2,
       "Error: total number of objects does not match matrix size"},
      {"fewer rows", "1 2\n3 4\n", 3, "Error: total number of objects does not match matrix size"},
      {"a short row", "1 2 3\n4 5\n", 2,
       "Error: line 2 of the table holds 2 cells where the first row holds 3"},
      {"header of another width", "x,y,z,w\n1,2\n3,4\n", 2,
       "Error: the header of the table holds 4 names for rows of 2 cells"},
      {"labels alone", "x\na\nb\n", 2, "Error: the table has no columns of numbers"},
      {"infinite value", "1 2\n3 1e999\n", 2,
       "Error: the matrix file has a value that is not a number at row 2, column 2: \"1e999\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch;
    // The scratch directory outlives this call, so the file still exists while it is read.
    const Outcome<TableFile> read = read_table_file(scratch.file("table", c.bytes), c.rows);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().message, c.line);
  }
  // Only the start of the message is checked. Whatever the reader adds after the quoted name is
  // left open.
  const Outcome<TableFile> missing = read_table_file("/nonexistent/table.csv", 2);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.failure().message.starts_with(
      "Error: cannot open the matrix file \"/nonexistent/table.csv\""));
}

}  // namespace
}  // namespace orvanel::textio
