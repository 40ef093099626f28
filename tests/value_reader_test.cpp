// The free-format value reader over files and typed lines.
#include "textio/value_reader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "textio/result_file.h"

namespace orvanel::textio {
namespace {

using test_support::Scratch;

// Writes the bytes to a file named "values" in the scratch directory, opens it as a matrix file
// and moves it into a ValueReader, so the cases below read through file input rather than a typed
// line; the scratch object is taken by reference and stays with the caller.
ValueReader file_reader(const Scratch& scratch, const std::string& bytes) {
  Outcome<InputFile> file = InputFile::open(scratch.file("values", bytes), "matrix file");
  EXPECT_TRUE(file.ok());
  return ValueReader(std::move(file.value()));
}

// Reads single values as the matrix counting pass does: a read, then the end-of-file test.
std::vector<float> values_until_end(const std::string& bytes) {
  Scratch scratch;
  ValueReader reader = file_reader(scratch, bytes);
  std::vector<float> values;
  // The do-while reads once before the first end test, which is why an empty file still yields one
  // value, 0; the cap of 100 values stops the loop if a reader never reports the end.
  do {
    values.push_back(reader.read_number_value().single());
  } while (!reader.at_end_of_file() && values.size() < 100);
  return values;
}

TEST(ValueReader, ValuesBeforeTheEndOfFile) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<float> want;
  };
  // A line end right after the last value is consumed with it, so "3 4\r\n" ends the data; a
  // further empty or blank line is one more empty value and adds a 0. Ctrl-Z ends the data where
  // it stands: "1 2\r\n\x1a" adds a 0 as an empty line would, and "1\x1a 2 3" gives only 1.
  const Case cases[] = {
      {"CR LF lines", "1 2\r\n3 4\r\n", {1, 2, 3, 4}},
      {"no final line end", "1 2\r\n3 4", {1, 2, 3, 4}},
      {"LF lines", "1 2\n3 4\n", {1, 2, 3, 4}},
      {"trailing empty line", "1 2\r\n3 4\r\n\r\n", {1, 2, 3, 4, 0}},
      {"trailing blank line", "1 2\r\n3 4\r\n  \t \r\n", {1, 2, 3, 4, 0}},
      {"blanks after the last value", "1 2  ", {1, 2}},
      {"comma at the end of a line", "1,2,\n", {1, 2, 0}},
      {"empty value between commas", "1 , , 2", {1, 0, 2}},
      {"comma then blank", "1, 2", {1, 2}},
      {"blank then comma", "1 ,2", {1, 2}},
      {"empty line inside", "1\n\n2\n", {1, 0, 2}},
      {"lone CR at the end", "1 2\r", {1, 2}},
      {"lone CR between values", "1\r2", {1, 2}},
      {"Ctrl-Z at the end", "1 2\r\n\x1a", {1, 2, 0}},
      {"Ctrl-Z hides the rest", "1\x1a 2 3", {1}},
      {"Ctrl-Z after a line end", "1\n\x1a 2 3", {1, 0}},
      {"empty file", "", {0}},
      {"tabs", "\t1\t2\t\n", {1, 2}},
      {"exponents", "1e-05 2E3 1.5e+2 -3e0", {1e-05f, 2000, 150, -3}},
      {"numpy's 24 characters",
       "4.666666670000000005e-01 1.000000000000000000e+00\n",
       {0.466666667f, 1}},
  };
  for (const Case& c : cases) {
    // Names the failing case in gtest's output, since every case runs through the same two lines.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(values_until_end(c.bytes), c.want);
  }
}

TEST(ValueReader, ByteOrderMarkIsSkippedWhenAsked) {
  Scratch scratch;
  // The mark is skipped on the InputFile before the file is moved into the reader, so the reader's
  // first byte is the one after the mark.
  const auto past_mark = [&](const std::string& bytes) {
    Outcome<InputFile> file = InputFile::open(scratch.file("values", bytes), "matrix file");
    EXPECT_TRUE(file.ok());
    file.value().skip_byte_order_mark();
    return ValueReader(std::move(file.value()));
  };
  // All three mark bytes are present: they are skipped and the first number read is 5.
  EXPECT_EQ(past_mark("\xEF\xBB\xBF"
                      "5 6")
                .read_number_value()
                .single(),
            5.0f);
  // Only two of the mark's bytes: nothing is skipped, and the text read keeps those bytes along
  // with the blank inside "5 6".
  EXPECT_EQ(past_mark("\xEF\xBB"
                      "5 6")
                .read_text_value(),
            "\xEF\xBB"
            "5 6");
}

TEST(ValueReader, PendingCharacterHoldsOffTheEnd) {
  Scratch scratch;
  // After 1, the blanks are passed and the x is held as the next value's first character.
  ValueReader reader = file_reader(scratch, "1  x");
  EXPECT_EQ(reader.read_number_value().single(), 1.0f);
  // The held x counts as data, so the end is not reported until it has been read.
  EXPECT_FALSE(reader.at_end_of_file());
  EXPECT_EQ(reader.read_text_value(), "x");
  EXPECT_TRUE(reader.at_end_of_file());
}

TEST(ValueReader, IntegerValues) {
  struct Case {
    const char* text;
    std::int32_t want;
  };
  // Halves round to even, so 2.5 gives 2 and 3.5 gives 4. Out of range, the low 32 bits are kept:
  // 99999999999 is 23 * 2^32 + 1215752191, and 999999999999 leaves 3567587327, which as a signed
  // 32-bit value is -727379969. &HFFFFFFFF is the all-ones pattern, -1.
  const Case cases[] = {
      {"1.5", 2},
      {"2.5", 2},
      {"-1.5", -2},
      {"3.5", 4},
      {"12.7abc", 13},
      {"&H10", 16},
      {"&hff", 255},
      {"&O17", 15},
      {"&b101", 5},
      {"&HFFFFFFFF", -1},
      {"&H1E3", 483},  // E is a digit in a radix number
      {"1e3", 1000},
      {"2E2", 200},
      {"2.5e1", 25},
      {"25e-1", 2},  // 2.5, halves to even
      {"1e", 1},     // no exponent without digits
      {"1e+", 1},
      {"3ex", 3},
      {"abc", 0},
      {"-0", 0},
      {"", 0},
      {"+42", 42},
      {"-2147483648", -2147483647 - 1},
      {"2147483647", 2147483647},
      // Out of the 32-bit range: the low 32 bits of the 64-bit value, read as signed.
      {"2147483648", -2147483647 - 1},
      {"99999999999", 1215752191},
      {"999999999999", -727379969},
      {"99999999999999999999", -1},  // saturates at 2^63 - 1 first
      {"1e10", -2147483647 - 1},     // rounds outside the range
      {"1e10.5", -2147483647 - 1},
      {"\"7\"", 7},
      {"00000000000000000000001000", 1000},  // longer than it used to be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A ValueReader built from a string reads that text as if it were a typed line.
    EXPECT_EQ(ValueReader(c.text).read_integer_value(), c.want);
  }
}

TEST(ValueReader, SingleValues) {
  struct Case {
    const char* text;
    float want;
    // Needed because EXPECT_EQ counts -0.0f equal to 0.0f; std::signbit tells them apart, so "-0"
    // must give +0 and "-0.0" must give -0.
    bool sign_bit;
  };
  const Case cases[] = {
      {"1.5", 1.5f, false},
      {"2.5e2", 250.0f, false},
      {"1e3", 1000.0f, false},
      {"1e-3", 0.001f, false},
      {"1e-05", 0.00001f, false},
      {"-3e0", -3.0f, true},
      {"&H10", 16.0f, false},
      {"abc", 0.0f, false},
      {"-0", 0.0f, false},
      {"-0.0", 0.0f, true},
      {"0.466666667", 0.466666667f, false},
      {"123456789012", 123456789012.0f, false},
      {"&H0000000000FF", 255.0f, false},
      {"4.666666670000000005e-01", 0.466666667f, false},
      {"0.46666666700000000000000000000000000001", 0.466666667f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const float value = ValueReader(c.text).read_number_value().single();
    EXPECT_EQ(value, c.want);
    EXPECT_EQ(std::signbit(value), c.sign_bit);
  }
}

// Only decimal characters are numbers, under whatever locale the process runs: the C library's
// hexadecimal, infinity and NaN forms, and a decimal comma, stop a number as any letter does.
// The same rule for a matrix value, an integer parameter and the dimension.
void expect_decimal_only() {
  struct Case {
    const char* text;
    float single;          // a matrix value
    std::int32_t integer;  // a group minimum or permutation count
    double dimension;      // the parameter file's dimension, before rounding
  };
  const float infinity = std::numeric_limits<float>::infinity();
  // Each text goes through three readers: the single a matrix value becomes, the rounded 32-bit
  // integer, and text_to_number's double. "2,5" stops at the comma and reads 2. 1e400 is infinite
  // as single and double, and its integer is the out-of-range result, INT32_MIN. 4.9e-324 survives
  // as a double but is 0 in single precision.
  const Case cases[] = {
      {"0x1.8p3", 0.0f, 0, 0.0},
      {"0x14", 0.0f, 0, 0.0},
      {"0X1p4", 0.0f, 0, 0.0},
      {"inf", 0.0f, 0, 0.0},
      {"-infinity", 0.0f, 0, 0.0},
      {"nan", 0.0f, 0, 0.0},
      {"2.5", 2.5f, 2, 2.5},
      {"2,5", 2.0f, 2, 2.0},
      {"1.5e1x", 15.0f, 15, 15.0},
      {"1e400", infinity, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<double>::infinity()},
      {"-1.0e400", -infinity, std::numeric_limits<std::int32_t>::min(),
       -std::numeric_limits<double>::infinity()},
      {"1.0e-400", 0.0f, 0, 0.0},
      {"0.000000000000000000001e-380", 0.0f, 0, 0.0},
      {"1000000000000000000000.0e290", infinity, std::numeric_limits<std::int32_t>::min(),
       std::numeric_limits<double>::infinity()},
      {"4.9e-324", 0.0f, 0, 4.9e-324},
      {"+.5e1", 5.0f, 5, 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValueReader(c.text).read_number_value().single(), c.single);
    EXPECT_EQ(ValueReader(c.text).read_integer_value(), c.integer);
    // text_to_number's double, before any rounding to an integer.
    EXPECT_EQ(text_to_number(c.text), c.dimension);
  }
}

// Runs under whatever numeric locale the test process already has.
TEST(ValueReader, DecimalCharactersOnly) { expect_decimal_only(); }

// Where a locale with a decimal comma is installed (the test stage of make.sh makes one), the
// same again under it.
TEST(ValueReader, DecimalCharactersOnlyUnderADecimalComma) {
  // Copied into a std::string because the pointer setlocale returns may be overwritten by the next
  // setlocale call.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  const char* comma_locale = nullptr;
  // Takes the first of these locale names that setlocale accepts; which ones are installed depends
  // on the system.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"}) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      comma_locale = name;
      break;
    }
  }
  if (comma_locale == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
  // Confirms the accepted locale really uses a comma; otherwise the cases below would show nothing
  // about decimal commas.
  ASSERT_EQ(std::string(std::localeconv()->decimal_point), ",");
  expect_decimal_only();
  // The result and zone files' numbers keep their point.
  EXPECT_EQ(single_cell(0.6268222f), "0.6268222");
  EXPECT_EQ(single_cell(1.5e-7f), "1.5e-07");
  // Puts the process's numeric locale back so later tests run under the locale they started with.
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(ValueReader, WhatCountsAsANumber) {
  struct Case {
    std::string text;
    bool number;
    bool empty;
  };
  // Unquoted, a leading number is enough ("12abc", "&Hzz"). Quoted, the whole content apart from
  // surrounding blanks must be a number, so "\" 0.5 \"" counts but "\"0.5x\"" and "\"12abc\"" do
  // not. An empty value, or quotes around blanks only, counts as a number and as empty.
  const Case cases[] = {
      {"0.5", true, false},      {"-.5", true, false},        {"+7", true, false},
      {"12abc", true, false},    {"&Hzz", true, false},       {"1e-05", true, false},
      {"", true, true},          {"\"\"", true, true},        {"\"  \"", true, true},
      {"NA", false, false},      {"NaN", false, false},       {"Inf", false, false},
      {"-", false, false},       {".", false, false},         {"e5", false, false},
      {"\"x1\"", false, false},  {"\" 0.5 \"", true, false},  {"\"0.5x\"", false, false},
      {"\"0,9\"", false, false}, {"\"12abc\"", false, false}, {"\"&H1F\"", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NumberValue value = ValueReader(c.text).read_number_value();
    EXPECT_EQ(value.is_number(), c.number);
    EXPECT_EQ(value.empty(), c.empty);
  }
}

TEST(ValueReader, LongValues) {
  // Read whole up to the limit, however many digits.
  const std::string digits = "0." + std::string(kValueLimit - 2, '5');
  NumberValue whole = ValueReader(digits + " 7").read_number_value();
  EXPECT_FALSE(whole.cut);
  EXPECT_TRUE(whole.is_number());
  EXPECT_EQ(whole.single(), 0.5555556f);

  // One character more is cut there: refused as a number, and the rest is the next value.
  ValueReader reader(digits + "5 7");
  const NumberValue cut = reader.read_number_value();
  EXPECT_TRUE(cut.cut);
  EXPECT_FALSE(cut.is_number());
  EXPECT_EQ(reader.read_number_value().single(), 5.0f);
  EXPECT_EQ(reader.read_number_value().single(), 7.0f);

  // A quoted value of the limit's length ending at its quote is whole.
  EXPECT_FALSE(ValueReader("\"" + digits + "\"").read_number_value().cut);
}

TEST(TextToNumber, Conversions) {
  struct Case {
    const char* text;
    double want;
  };
  // Leading blanks and tabs are skipped, reading stops at the first character that cannot continue
  // the number ("20 30" gives 20), and text with no digits, including a bare "&", gives 0.
  const Case cases[] = {
      {"1e3", 1000}, {"&H10", 16},   {"abc", 0}, {"  20", 20}, {"20 30", 20}, {"", 0},
      {"   ", 0},    {"20.5", 20.5}, {"-7", -7}, {"&B11", 3},  {"&", 0},      {"\t9", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_to_number(c.text), c.want);
  }
}

TEST(TextToNumber, CompleteNumbers) {
  // The whole text, apart from surrounding blanks, must be one number: "1e" has an exponent with
  // no digits, "1 2" holds two, and "2003-05" has more after its number.
  for (const char* text : {"1", " 1 ", "-2.5", "1e-05", ".5", "5.", "&H1F", "3E+2"}) {
    EXPECT_TRUE(is_complete_number(text)) << text;
  }
  for (const char* text : {"", " ", "a1", "1a", "1 2", "NA", "1e", "-", "plot 3", "2003-05"}) {
    EXPECT_FALSE(is_complete_number(text)) << text;
  }
}

TEST(RoundToInt32, HalvesToEvenAndRange) {
  EXPECT_EQ(round_to_int32(20.5), 20);
  EXPECT_EQ(round_to_int32(21.5), 22);
  EXPECT_EQ(round_to_int32(-2.5), -2);
  EXPECT_EQ(round_to_int32(2147483647.4), 2147483647);
  // 2147483647.5 rounds to even, 2147483648, which is outside the range, so the result is
  // INT32_MIN, as it is for NaN.
  EXPECT_EQ(round_to_int32(2147483647.5), -2147483647 - 1);
  EXPECT_EQ(round_to_int32(std::nan("")), -2147483647 - 1);
}

TEST(ValueReader, TextValues) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> want;  // successive text reads
  };
  // Leading blanks are skipped but trailing ones kept. An unquoted comma ends the value. A quote
  // is special only at the start of a value. An unclosed quote takes the rest of the line, and the
  // next read is empty. A NUL byte ends the value.
  const Case cases[] = {
      {"blanks kept inside and after", "  my data.txt  ", {"my data.txt  "}},
      {"quoted comma", "\"a,b.txt\"", {"a,b.txt"}},
      {"unquoted comma", "a,b.txt", {"a", "b.txt"}},
      {"late quote is a character", "a\"b", {"a\"b"}},
      {"unclosed quote", "\"a b", {"a b", ""}},
      {"quoted texts back to back", "\"a\"\"b\"", {"a", "b"}},
      {"byte 255",
       "a\xff"
       "b",
       {"a\xff"
        "b"}},
      {"NUL ends the value", std::string("ab\0cd", 5), {"ab"}},
      {"past the end", "", {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One reader per case, so the texts in `want` are successive reads from the same line.
    ValueReader reader(c.line);
    for (const std::string& want : c.want) EXPECT_EQ(reader.read_text_value(), want);
  }
}

TEST(ValueReader, QuotedNumberGoesOnAfterTheQuote) {
  // A text value ends at its closing quote, and what follows it is left unread.
  EXPECT_EQ(ValueReader("\"1 2\"3,4").read_text_value(), "1 2");
  ValueReader reader("\"1.5\"7 9");
  // A closing quote does not end a number: the 7 after it carries on the digits, giving 1.57, and
  // the blank then ends the value.
  EXPECT_EQ(reader.read_number_value().single(), 1.57f);
  EXPECT_EQ(reader.read_number_value().single(), 9.0f);
}

TEST(ValueReader, WholeLinesAreSkipped) {
  Scratch scratch;
  // skip_whole_line reports true only when it consumed a line end. "x\r\r\n" counts as one line,
  // "\n" as a second, and "last" has no line end, so the next skips return false.
  ValueReader reader = file_reader(scratch, "label one\r\nvalue\r\nx\r\r\n\nlast");
  EXPECT_TRUE(reader.skip_whole_line());
  EXPECT_EQ(reader.read_text_value(), "value");
  EXPECT_TRUE(reader.skip_whole_line());   // x, its CR and the line end
  EXPECT_TRUE(reader.skip_whole_line());   // the empty line
  EXPECT_FALSE(reader.skip_whole_line());  // the data ends before a line end
  EXPECT_FALSE(reader.skip_whole_line());

  // A lone CR as the file's last byte counts as a line end.
  ValueReader ends_in_cr = file_reader(scratch, "ends in CR\r");
  EXPECT_TRUE(ends_in_cr.skip_whole_line());
}

TEST(ValueReader, SkippedLineLeavesAPendingCharacterPending) {
  Scratch scratch;
  ValueReader reader = file_reader(scratch, "7 x\nnext line\n");
  // The integer read stops at the blank and holds the x, as a number read does in
  // PendingCharacterHoldsOffTheEnd.
  EXPECT_EQ(reader.read_integer_value(), 7);  // leaves the x pending
  EXPECT_TRUE(reader.skip_whole_line());      // the rest of the first line, after the x
  // The held x is not dropped by the line skip and starts the next text value.
  EXPECT_EQ(reader.read_text_value(), "xnext line");
}

TEST(InputFile, FilesThatCannotBeOpened) {
  Scratch scratch;
  std::filesystem::create_directory(scratch.dir() / "folder");
  struct Case {
    std::string name;
    std::string want;
  };
  // Each message names the file kind passed to open, quotes the name, and appends the system's
  // reason; an empty name and a directory both fail at open.
  const Case cases[] = {
      {(scratch.dir() / "missing").string(), "Error: cannot open the parameter file \"" +
                                                 (scratch.dir() / "missing").string() +
                                                 "\": No such file or directory"},
      {"", "Error: cannot open the parameter file \"\": No such file or directory"},
      {(scratch.dir() / "folder").string(), "Error: cannot open the parameter file \"" +
                                                (scratch.dir() / "folder").string() +
                                                "\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome<InputFile> file = InputFile::open(c.name, "parameter file");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.failure().message, c.want);
  }
}

}  // namespace
}  // namespace orvanel::textio
