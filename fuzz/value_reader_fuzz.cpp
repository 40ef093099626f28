// Fuzz target: the value reader over arbitrary file bytes, with an operation sequence taken from
// the input (value reads of every kind, skipped lines, end-of-file tests, a fresh reader over
// the file, a typed line as the source).
//
// Input: one byte L, then L operation bytes, then the file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "textio/value_reader.h"

namespace {

using namespace orvanel::textio;
using orvanel::fuzz::FuzzInput;

const orvanel::fuzz::ScratchDirectory scratch;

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
// decimal number with a point or an exponent converts to that number, every digit included.
void check_number(const NumberValue& value) {
  FUZZ_CHECK(value.text.size() <= kValueLimit);
  if (value.cut) FUZZ_CHECK(!value.is_number());
  if (value.empty() && !value.cut) FUZZ_CHECK(value.is_number() && value.single() == 0.0f);
  if (!value.cut && is_complete_number(value.text) &&
      value.text.find_first_of(".eE") != std::string::npos &&
      value.text.find('&') == std::string::npos) {
    const float want = static_cast<float>(std::strtod(value.text.c_str(), nullptr));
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
  const std::size_t singles = count_values(
      path, [](ValueReader& reader) { reader.read_number_value().single(); }, bound);
  FUZZ_CHECK(count_values(
                 path, [](ValueReader& reader) { reader.read_integer_value(); }, bound) == singles);
  FUZZ_CHECK(count_values(
                 path, [](ValueReader& reader) { check_number(reader.read_number_value()); },
                 bound) == singles);
  return 0;
}
