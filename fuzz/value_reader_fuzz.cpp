// Fuzz target: the value reader over arbitrary file bytes, with an operation sequence taken from
// the input (value reads of every kind, skipped lines, end-of-file tests, a fresh reader over
// the file, a typed line as the source).
//
// Input: one byte L, then L operation bytes, then the file's bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "textio/value_reader.h"

namespace {

using namespace orvanel::textio;
using orvanel::fuzz::FuzzInput;

const orvanel::fuzz::ScratchDirectory scratch;

// The oracle of the decimal conversion: exact arithmetic on unsigned big integers (32-bit words,
// least significant first), independent of the C library and of the reader's own code.
using Big = std::vector<std::uint32_t>;

void trim(Big& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

void multiply_add(Big& a, std::uint32_t factor, std::uint32_t addend) {
  std::uint64_t carry = addend;
  for (std::uint32_t& word : a) {
    const std::uint64_t product = std::uint64_t{word} * factor + carry;
    word = static_cast<std::uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) a.push_back(static_cast<std::uint32_t>(carry));
}

Big shifted(const Big& a, std::size_t bits) {
  Big result(bits / 32, 0);
  const unsigned shift = bits % 32;
  std::uint32_t carry = 0;
  for (const std::uint32_t word : a) {
    result.push_back(shift == 0 ? word : (word << shift) | carry);
    carry = shift == 0 ? 0 : word >> (32 - shift);
  }
  if (carry != 0) result.push_back(carry);
  trim(result);
  return result;
}

int compare(const Big& a, const Big& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t k = a.size(); k-- > 0;) {
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  }
  return 0;
}

void subtract(Big& a, const Big& b) {  // a >= b
  std::int64_t borrow = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    std::int64_t difference = std::int64_t{a[k]} - borrow - (k < b.size() ? b[k] : 0);
    borrow = difference < 0 ? 1 : 0;
    a[k] = static_cast<std::uint32_t>(difference + (borrow << 32));
  }
  trim(a);
}

std::int64_t bit_length(const Big& a) {
  if (a.empty()) return 0;
  std::int64_t bits = static_cast<std::int64_t>(a.size() - 1) * 32;
  for (std::uint32_t top = a.back(); top != 0; top >>= 1) ++bits;
  return bits;
}

Big power_of_ten(std::int64_t exponent) {
  Big result{1};
  for (std::int64_t k = 0; k < exponent; ++k) multiply_add(result, 10, 0);
  return result;
}

// A complete decimal number (sign, digits with an optional point, optional exponent) rounded to
// the nearest double, ties to even, with the subnormals, infinity beyond the largest.
double exact_double(std::string_view text) {
  const bool negative = text.front() == '-';
  if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
  const std::size_t exponent_at = std::min(text.find_first_of("eE"), text.size());
  std::int64_t exponent = 0;
  if (exponent_at < text.size()) {
    std::string_view digits = text.substr(exponent_at + 1);
    const bool below = digits.front() == '-';
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    for (const char c : digits)
      exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1 << 20);
    if (below) exponent = -exponent;
  }
  Big mantissa;
  std::int64_t significant = 0;
  for (const char c : text.substr(0, exponent_at)) {
    if (c == '.') {
      continue;
    }
    if (significant > 0 || c != '0') {
      multiply_add(mantissa, 10, static_cast<std::uint32_t>(c - '0'));
      ++significant;
    }
  }
  const std::size_t point = text.substr(0, exponent_at).find('.');
  if (point != std::string_view::npos)
    exponent -= static_cast<std::int64_t>(exponent_at - point - 1);
  const double sign = negative ? -1.0 : 1.0;
  // value = mantissa * 10^exponent, below 10^(exponent + significant).
  if (mantissa.empty() || exponent + significant < -324) return sign * 0.0;
  if (exponent + significant - 1 >= 309) return sign * std::numeric_limits<double>::infinity();
  Big numerator = mantissa;
  if (exponent > 0) {
    for (std::int64_t k = 0; k < exponent; ++k) multiply_add(numerator, 10, 0);
  }
  const Big denominator = power_of_ten(exponent < 0 ? -exponent : 0);
  // value = q * 2^binary with 2^52 <= q < 2^53, or fewer bits among the subnormals.
  std::int64_t binary = bit_length(numerator) - bit_length(denominator) - 53;
  std::uint64_t quotient = 0;
  Big remainder;
  Big divisor;
  for (int attempt = 0; attempt < 2; ++attempt) {
    binary = std::max<std::int64_t>(binary, -1074);
    remainder = binary < 0 ? shifted(numerator, static_cast<std::size_t>(-binary)) : numerator;
    divisor = binary > 0 ? shifted(denominator, static_cast<std::size_t>(binary)) : denominator;
    quotient = 0;
    for (int bit = 55; bit >= 0; --bit) {
      const Big part = shifted(divisor, static_cast<std::size_t>(bit));
      if (compare(part, remainder) <= 0) {
        subtract(remainder, part);
        quotient |= std::uint64_t{1} << bit;
      }
    }
    if (quotient < (std::uint64_t{1} << 53)) break;
    ++binary;
  }
  const int half = compare(shifted(remainder, 1), divisor);
  if (half > 0 || (half == 0 && (quotient & 1) != 0)) ++quotient;
  return sign * std::ldexp(static_cast<double>(quotient), static_cast<int>(binary));
}

std::uint64_t double_bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The oracle against values worked out by hand: rounding at the halves, the subnormals, the
// largest double and beyond.
[[maybe_unused]] const bool oracle_checked = [] {
  const struct {
    const char* text;
    std::uint64_t bits;
  } table[] = {
      {"0.1", 0x3FB999999999999AULL},
      {"-2.5e-1", 0xBFD0000000000000ULL},
      {"9007199254740993", 0x4340000000000000ULL},  // 2^53 + 1: a half, to the even 2^53
      {"9007199254740995", 0x4340000000000002ULL},  // 2^53 + 3: a half, to the even 2^53 + 4
      {"9007199254740993.0000000001", 0x4340000000000001ULL},
      {"4.9406564584124654e-324", 0x0000000000000001ULL},
      {"2.4703282292062328e-324", 0x0000000000000001ULL},  // above half the least subnormal
      {"2.4703282292062327e-324", 0x0000000000000000ULL},  // below it
      {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFFULL},  // the largest subnormal
      {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFFULL},
      {"1.7976931348623159e308", 0x7FF0000000000000ULL},
      {"0.000e999999", 0x0000000000000000ULL},
      {"123.456e-2", 0x3FF3C0C1FC8F3238ULL},
  };
  for (const auto& row : table) FUZZ_CHECK(double_bits(exact_double(row.text)) == row.bits);
  return true;
}();

std::string float_bits(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return std::to_string(bits);
}

// A reader over the file, past a byte-order mark when asked, as the matrix files are read.
ValueReader open_reader(const std::string& path, bool skip_mark = false) {
  Outcome<InputFile> file = InputFile::open(path, "matrix file");
  FUZZ_CHECK(file.ok());
  if (skip_mark) file.value().skip_byte_order_mark();
  return ValueReader(std::move(file.value()));
}

// A number value: at most the limit, cut only at the limit; a value whose whole text is a
// decimal number with a point or an exponent converts to that number, every digit included, as
// the exact oracle rounds it.
void check_number(const NumberValue& value) {
  FUZZ_CHECK(value.text.size() <= kValueLimit);
  if (value.cut) FUZZ_CHECK(!value.is_number());
  if (value.empty() && !value.cut) FUZZ_CHECK(value.is_number() && value.single() == 0.0f);
  if (!value.cut && is_complete_number(value.text) &&
      value.text.find_first_of(".eE") != std::string::npos &&
      value.text.find('&') == std::string::npos) {
    const std::size_t first = value.text.find_first_not_of(" \t");
    const std::size_t last = value.text.find_last_not_of(" \t");
    const float want = static_cast<float>(
        exact_double(std::string_view(value.text).substr(first, last - first + 1)));
    FUZZ_CHECK(float_bits(value.single()) == float_bits(want));
  }
}

// Runs the operations from a fresh start and returns every result as text, so that two runs
// can be compared byte for byte. Checks the rules that hold after every single operation.
std::string run_operations(const std::string& path, const std::string& operations,
                           const std::string& bytes) {
  std::optional<ValueReader> reader;
  reader.emplace(open_reader(path));
  bool from_file = true;
  std::string trace;
  for (const char operation : operations) {
    const auto code = static_cast<unsigned char>(operation);
    switch (code % 8) {
      case 0: {
        const std::string text = reader->read_text_value();
        FUZZ_CHECK(text.size() <= kValueLimit);
        FUZZ_CHECK(text.find_first_of(std::string("\n\0", 2)) == std::string::npos);
        trace.append("t").append(text);
        break;
      }
      case 1:
        trace.append("i").append(std::to_string(reader->read_integer_value()));
        break;
      case 2:
        trace.append("s").append(float_bits(reader->read_number_value().single()));
        break;
      case 3: {
        const NumberValue value = reader->read_number_value();
        check_number(value);
        trace.append("n").append(value.text).append(value.cut ? "+" : "");
        break;
      }
      case 4: {
        const bool ended = reader->skip_whole_line();
        if (!from_file) FUZZ_CHECK(!ended);
        trace.append("l").append(ended ? "1" : "0");
        break;
      }
      case 5:
        trace.append("e").append(reader->at_end_of_file() ? "1" : "0");
        break;
      case 6:
        reader.emplace(open_reader(path, (code & 8u) != 0));
        from_file = true;
        trace += "r";
        break;
      default:
        // The file's bytes from an offset, as a typed line.
        reader.emplace(bytes.substr(std::min<std::size_t>(code / 8u, bytes.size())));
        from_file = false;
        trace += "x";
        break;
    }
    trace += '\n';
  }
  return trace;
}

// The file's bytes as the text rules deliver them: nothing from a byte 26 on, CR LF as LF.
std::string delivered_text(const std::string& bytes) {
  const std::string data = bytes.substr(0, bytes.find('\x1a'));
  std::string text;
  for (std::size_t k = 0; k < data.size(); ++k) {
    if (data[k] == '\r' && k + 1 < data.size() && data[k + 1] == '\n') continue;
    text += data[k];
  }
  return text;
}

// Skipping lines of a fresh file: every LF ends a line, and so does a CR that ends the data;
// the skips after the last line report the end of the data.
void check_skipped_lines(const std::string& path, const std::string& bytes) {
  const std::string text = delivered_text(bytes);
  std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  if (!text.empty() && text.back() == '\r') ++lines;
  ValueReader reader = open_reader(path);
  for (std::size_t k = 0; k < lines; ++k) FUZZ_CHECK(reader.skip_whole_line());
  FUZZ_CHECK(!reader.skip_whole_line());
  FUZZ_CHECK(!reader.skip_whole_line());
}

// The counting pass: a read, then the end-of-file test. Every read before the end consumes at
// least one byte, so a regular file of b bytes ends after at most b + 1 reads; every kind of
// number read scans alike, so all count the same.
template <typename Read>
std::size_t count_values(const std::string& path, Read read, std::size_t bound) {
  ValueReader reader = open_reader(path);
  std::size_t count = 0;
  do {
    read(reader);
    ++count;
    FUZZ_CHECK(count <= bound);
  } while (!reader.at_end_of_file());
  return count;
}

// Number reads (every field of the value), text reads, skipped lines and end tests, in the
// order the operations give, then number reads to the end of the data.
std::string stepwise_trace(ValueReader& reader, const std::string& operations, std::size_t bound) {
  std::string trace;
  const auto number = [&] {
    const NumberValue value = reader.read_number_value();
    trace.append("n").append(value.text).append(value.saw_point ? "." : "");
    trace.append(value.cut ? "+" : "").append(value.quoted ? "\"" : "");
    trace.append(reader.at_end_of_file() ? "e" : "").append(reader.input_ended() ? "x" : "");
  };
  for (const char operation : operations) {
    switch (static_cast<unsigned char>(operation) % 4) {
      case 0:
        trace.append("t").append(reader.read_text_value());
        break;
      case 1:
        trace.append(reader.skip_whole_line() ? "l1" : "l0");
        break;
      default:
        number();
        break;
    }
    trace += '\n';
  }
  for (std::size_t count = 0; count < bound && !reader.at_end_of_file(); ++count) number();
  return trace;
}

// The file read in blocks, whose plain number values are scanned straight from the block, reads
// as standard input does, which is read one byte at a time through the character rules alone.
void check_block_reading(const std::string& path, const std::string& operations,
                         std::size_t bound) {
  ValueReader from_file = open_reader(path);
  const std::string trace = stepwise_trace(from_file, operations, bound);
  FUZZ_CHECK(std::freopen(path.c_str(), "rb", stdin) != nullptr);
  InputFile input = InputFile::standard_input();
  ValueReader from_input(std::move(input));
  FUZZ_CHECK(stepwise_trace(from_input, operations, bound) == trace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::string operations = input.take_bytes(input.take_byte());
  const std::string bytes = input.take_rest();
  const std::string path = scratch.write("values", bytes);

  const std::string first = run_operations(path, operations, bytes);
  FUZZ_CHECK(run_operations(path, operations, bytes) == first);
  check_skipped_lines(path, bytes);
  const std::size_t bound = bytes.size() + 1;
  check_block_reading(path, operations, bound);
  const std::size_t singles = count_values(
      path, [](ValueReader& reader) { reader.read_number_value().single(); }, bound);
  FUZZ_CHECK(count_values(
                 path, [](ValueReader& reader) { reader.read_integer_value(); }, bound) == singles);
  FUZZ_CHECK(count_values(
                 path, [](ValueReader& reader) { check_number(reader.read_number_value()); },
                 bound) == singles);
  return 0;
}
