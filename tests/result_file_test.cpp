// Result-file cells and records, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <utility>

#include "textio/result_file.h"

#include "support/scratch.h"

namespace orvanel::textio {
namespace {

// One float and the exact text single_cell must give for it.
struct SingleCase {
  float value;
  const char* want;
};

TEST(ResultFile, SinglePrecisionCells) {
  const float inf = std::numeric_limits<float>::infinity();
  // The wanted texts show at most seven significant digits in the style of %g. For example, 277/3
  // as a float gives 92.33334, 12345678 gives 1.234568e+07, and 0.00001 gives 1e-05. Negative zero
  // prints as "0", and NaN and the infinities print as words.
  const SingleCase cases[] = {
      {45.5f, "45.5"},
      {40.25f, "40.25"},
      {1.0f, "1"},
      {0.5f, "0.5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {765.4321f, "765.4321"},
      {-0.25f, "-0.25"},
      {0.1234567f, "0.1234567"},
      {0.1f, "0.1"},
      {277.0f / 3.0f, "92.33334"},
      {static_cast<float>(499.0L / 999.0L), "0.4994995"},
      {0.00001f, "1e-05"},
      {12345678.0f, "1.234568e+07"},
      {std::nanf(""), "NaN"},
      {inf, "Inf"},
      {-inf, "-Inf"},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(single_cell(c.value), c.want);
  }
}

// Text as CSV readers take it back: quoted, an inner quote doubled, a comma or a line end kept.
TEST(ResultFile, TextCells) {
  // Pairs of text and the cell wanted for it. The empty text still gets its two quotes, and a lone
  // quote becomes four characters: two enclosing, two for the doubled quote.
  const std::pair<const char*, const char*> cases[] = {
      {"", "\"\""},       {"p(R)", "\"p(R)\""},         {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""}, {"a,b\r\nc", "\"a,b\r\nc\""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(text_cell(text), want) << text;
}

TEST(ResultFile, HeaderAndRecordBytes) {
  test_support::Scratch scratch;
  // The file already exists. The bytes read back hold none of its old line, so create starts the
  // file from empty.
  scratch.file("orvanel.out", "an earlier run's records\r\n");
  const std::string path = (scratch.dir() / "orvanel.out").string();
  Outcome<ResultFile> file = ResultFile::create(path);
  ASSERT_TRUE(file.ok());
  file.value().write_record({text_cell("n1"), text_cell("n2"), text_cell("mrb"), text_cell("mrw"),
                             text_cell("R"), text_cell("p(R)")});
  // 499/999 is worked out in long double and then rounded to float; the cell is 0.4994995.
  file.value().write_record({integer_cell(3), integer_cell(17), single_cell(109.4f),
                             single_cell(90.4f), single_cell(0.2f),
                             single_cell(static_cast<float>(499.0L / 999.0L))});
  // A record may have any number of cells; this one has two, and one of them is an empty text
  // cell.
  file.value().write_record({integer_cell(-2), text_cell("")});
  EXPECT_TRUE(file.value().close());

  const std::string bytes = test_support::read_file(path);
  // 34 bytes: the six quoted names take 4+4+5+5+3+6 = 27, the five commas 5, and CR LF 2.
  const std::size_t header_size = 34;
  EXPECT_EQ(bytes.substr(0, header_size), "\"n1\",\"n2\",\"mrb\",\"mrw\",\"R\",\"p(R)\"\r\n");
  EXPECT_EQ(bytes.substr(header_size), "3,17,109.4,90.4,0.2,0.4994995\r\n-2,\"\"\r\n");
}

TEST(ResultFile, FileThatCannotBeCreated) {
  test_support::Scratch scratch;
  // A directory under the result file's name makes create fail with the reason "Is a directory".
  std::filesystem::create_directory(scratch.dir() / "orvanel.out");
  struct Case {
    std::string name;
    std::string reason;
  };
  // Each reason is the system's text for the error, put after the name. The empty name gets the
  // same reason as a path through a missing folder.
  const Case cases[] = {
      {(scratch.dir() / "missing-folder" / "orvanel.out").string(), "No such file or directory"},
      {"", "No such file or directory"},
      {(scratch.dir() / "orvanel.out").string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome<ResultFile> file = ResultFile::create(c.name);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.failure().message,
              "Error: the result file " + c.name + " could not be created: " + c.reason);
  }
}

TEST(ResultFile, FailedWriteIsReportedAtClosing) {
  // /dev/full opens like a file, but writes to it fail for lack of space.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Outcome<ResultFile> file = ResultFile::create("/dev/full");
  ASSERT_TRUE(file.ok());
  // write_record reports nothing itself; the failure shows only when close returns false, and
  // incomplete_message then names the file.
  for (int k = 0; k < 10; ++k) file.value().write_record({integer_cell(k)});
  EXPECT_FALSE(file.value().close());
  EXPECT_EQ(file.value().incomplete_message(),
            "Error: the result file /dev/full could not be written completely");
}

}  // namespace
}  // namespace orvanel::textio
