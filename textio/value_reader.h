// Free-format values from a file, redirected standard input or a typed line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "textio/input_file.h"

namespace orvanel::textio {

// The longest value a read keeps: a longer number value is cut there and refused where a
// number is needed.
inline constexpr std::size_t kValueLimit = 4096;

// One number value as scanned, before conversion.
struct NumberValue {
  std::string text;        // up to the first NUL byte
  bool saw_point = false;  // a period was stored: the value converts as a decimal number
  bool cut = false;        // longer than kValueLimit: the rest went to the following reads
  bool quoted = false;     // it began with a double quote: a number only when it is one whole

  // Nothing but blanks (an empty line, a comma at a line end): it reads as 0.
  bool empty() const;
  // Empty, or a number begins in it: an optional sign and a digit or a point and a digit, or a
  // radix prefix; and it was not cut. A quoted value must be one complete number, blanks around
  // it aside.
  bool is_number() const;
  float single() const;
  std::int32_t integer() const;
};

// Reads values one at a time from its source, which it owns: a file or a typed line.
//
// A value ends at a comma or a line end (numbers also at a blank or tab) and may be enclosed in
// double quotes; a read past the end of the data yields empty text or 0. A number value with a
// point or an exponent converts as a decimal number (rounded to the nearest integer, halves to
// even, where an integer is read); one without converts as a whole number: decimal digits, or
// a radix number after "&H", "&O" or "&B".
class ValueReader {
 public:
  explicit ValueReader(InputFile file);
  explicit ValueReader(std::string line);

  std::string read_text_value();
  std::int32_t read_integer_value();
  NumberValue read_number_value();

  // Consumes the file's next line through its line end, keeping none of it, so a line of any
  // length costs no memory. The bytes come straight from the file: a character given back by
  // the last value stays pending for the next value. False when the data ended before a line
  // end. Nothing for a typed line.
  bool skip_whole_line();

  // True when the file's data is at its end: no pending character, and the end was met or the
  // position reached the length measured at opening. A file without a length (a device, a
  // pipe) is always at its end, so a loop that reads until the end stops after one read.
  bool at_end_of_file() const;

  // True once a read has met the end of the data and no character is pending.
  bool input_ended() const;

 private:
  int next_char();
  void put_back(int c);
  void separator_step(int c);
  enum class ValueKind { number, text };
  NumberValue scan_value(ValueKind kind);
  bool scan_buffered_number(NumberValue& value);

  std::optional<InputFile> file_;
  std::string line_;
  std::size_t index_ = 0;
  int pending_ = kEndOfData;  // a character given back by a file read, or kEndOfData
};

// Leading blanks skipped; "&H", "&O" or "&B" (either case) start a 32-bit radix number; else the
// longest decimal number at the start (sign, point and exponent allowed), 0 when there is none.
// Only decimal digits are read, under no locale: no hexadecimal, no "inf" or "nan".
double text_to_number(std::string_view text);

// The nearest 32-bit integer, halves to even; -2147483648 for NaN or a value outside the range.
std::int32_t round_to_int32(double value);

// Whether the whole text, blanks at either end aside, is one number: a decimal number with
// optional sign, point and exponent, or a radix number.
bool is_complete_number(std::string_view text);

}  // namespace orvanel::textio
