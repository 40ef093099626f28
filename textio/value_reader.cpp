// The free-format value reader.
#include "textio/value_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace orvanel::textio {
namespace {

// A whole-number value longer than this is converted in 64 bits.
constexpr std::size_t kNarrowLimit = 11;

bool is_blank(int c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bytes a number value may hold that have no rule of their own in the scan: not a blank,
// tab, comma, quote, CR, LF, NUL or Ctrl-Z.
constexpr auto kPlainBytes = [] {
  std::array<bool, 256> plain{};
  plain.fill(true);
  for (const char c : {' ', '\t', ',', '"', '\r', '\n', '\0', '\x1A'}) {
    plain[static_cast<unsigned char>(c)] = false;
  }
  return plain;
}();

bool is_plain(int c) { return kPlainBytes[static_cast<unsigned char>(c)]; }

// Digits after an "&H", "&O" or "&B" prefix, wrapping in the width of Accumulator. Every
// character counts as a digit.
template <typename Accumulator>
Accumulator radix_value(std::string_view digits, int base) {
  Accumulator accumulator = 0;
  for (const char ch : digits) {
    int digit = static_cast<unsigned char>(ch) - '0';
    if (base == 16 && digit > 9) {
      digit = static_cast<unsigned char>(ch) - 55;
      if (digit > 16) digit -= 32;
    }
    accumulator = static_cast<Accumulator>(accumulator * static_cast<Accumulator>(base) +
                                           static_cast<Accumulator>(digit));
  }
  return accumulator;
}

// The base of a radix prefix at the start of the text, or 0 when there is none.
int radix_base(std::string_view text) {
  if (text.size() < 2 || text[0] != '&') return 0;
  switch (text[1]) {
    case 'H':
    case 'h':
      return 16;
    case 'O':
    case 'o':
      return 8;
    case 'B':
    case 'b':
      return 2;
    default:
      return 0;
  }
}

std::string_view skip_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view skip_c_space(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && is_c_space(text[at])) ++at;
  return text.substr(at);
}

std::size_t count_digits(std::string_view text, std::size_t at) {
  std::size_t count = 0;
  while (at + count < text.size() && is_digit(text[at + count])) ++count;
  return count;
}

// The length of the decimal number at the start of `text` (optional sign, digits with an
// optional point, an optional exponent), 0 when none begins there. `has_exponent` tells
// whether it ends in an exponent.
std::size_t decimal_number_length(std::string_view text, bool* has_exponent = nullptr) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const std::size_t whole = count_digits(text, at);
  at += whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = count_digits(text, at + 1);
    if (whole > 0 || fraction > 0) at += 1 + fraction;
  }
  if (whole == 0 && fraction == 0) return 0;
  if (has_exponent != nullptr) *has_exponent = false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t digits = count_digits(text, exponent);
    if (digits > 0) {
      at = exponent + digits;
      if (has_exponent != nullptr) *has_exponent = true;
    }
  }
  return at;
}

// Whether the value converts as a decimal number: it has a point, or its number ends in an
// exponent (1e-05, 2E3). A radix number never has one: E is a digit there.
bool converts_as_decimal(const NumberValue& value) {
  if (value.saw_point) return true;
  bool has_exponent = false;
  decimal_number_length(skip_c_space(value.text), &has_exponent);
  return has_exponent;
}

// Leading white space, an optional sign, then decimal digits, saturating at the 64-bit limits.
std::int64_t decimal_value(std::string_view text) {
  text = skip_c_space(text);
  std::size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::uint64_t magnitude = 0;
  const std::uint64_t limit =
      negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
  for (; at < text.size() && is_digit(text[at]); ++at) {
    const auto digit = static_cast<std::uint64_t>(text[at] - '0');
    magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  return magnitude == limit ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(magnitude);
}

// Whole-number conversion of a value without a point or exponent: a radix number wraps in 32
// bits (64 bits for a long value); a decimal number is read in 64 bits.
std::int64_t whole_value(std::string_view text, bool wide) {
  text = skip_blanks(text);
  if (text.empty()) return 0;
  if (const int base = radix_base(text)) {
    return wide ? static_cast<std::int64_t>(radix_value<std::uint64_t>(text.substr(2), base))
                : static_cast<std::int32_t>(radix_value<std::uint32_t>(text.substr(2), base));
  }
  const std::int64_t value = decimal_value(text);
  return wide ? value : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// Whether an unsigned decimal number too large or too small for a double is too large: the power
// of ten of its first non-zero digit, with its exponent, is above 0.
bool beyond_largest(std::string_view number) {
  const std::size_t exponent_at = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, exponent_at);
  std::int64_t power = 0;
  if (exponent_at != std::string_view::npos) {
    std::string_view exponent = number.substr(exponent_at + 1);
    const bool negative = exponent.front() == '-';
    if (exponent.front() == '+' || exponent.front() == '-') exponent.remove_prefix(1);
    for (const char digit : exponent)
      power = std::min<std::int64_t>(power * 10 + (digit - '0'), 1 << 30);
    if (negative) power = -power;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t first = mantissa.find_first_not_of("0.");
  const auto offset = static_cast<std::int64_t>(first) - static_cast<std::int64_t>(point);
  return power + (offset < 0 ? -offset - 1 : -offset) > 0;
}

// The decimal number at the start of the text (sign, digits, point, exponent, as
// decimal_number_length takes them; 0 when none begins there), converted from exactly those
// characters and under no locale. Beyond the range of a double it is an infinity or a zero,
// with its sign.
double decimal_value_at_start(std::string_view text) {
  std::string_view number = text.substr(0, decimal_number_length(text));
  if (number.empty()) return 0.0;
  const bool negative = number.front() == '-';
  if (number.front() == '+' || number.front() == '-') number.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    value = beyond_largest(number) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

}  // namespace

bool NumberValue::empty() const { return skip_blanks(text).empty(); }

bool NumberValue::is_number() const {
  if (cut) return false;
  if (quoted && !empty()) return is_complete_number(text);
  const std::string_view start = skip_blanks(text);
  return start.empty() || radix_base(start) != 0 || decimal_number_length(skip_c_space(start)) > 0;
}

float NumberValue::single() const {
  if (converts_as_decimal(*this)) {
    return static_cast<float>(decimal_value_at_start(skip_c_space(text)));
  }
  return static_cast<float>(whole_value(text, text.size() > kNarrowLimit));
}

std::int32_t NumberValue::integer() const {
  if (converts_as_decimal(*this)) return round_to_int32(text_to_number(text));
  // The low 32 bits of the 64-bit result, read as signed.
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(whole_value(text, text.size() > kNarrowLimit)));
}

ValueReader::ValueReader(InputFile file) : file_(std::move(file)) {}

ValueReader::ValueReader(std::string line) : line_(std::move(line)) {}

int ValueReader::next_char() {
  if (file_) {
    if (pending_ != kEndOfData) return std::exchange(pending_, kEndOfData);
    return file_->next();
  }
  if (index_ >= line_.size()) return kEndOfData;
  return static_cast<unsigned char>(line_[index_++]);
}

void ValueReader::put_back(int c) {
  if (c == kEndOfData) return;
  if (file_) {
    pending_ = c;
  } else if (index_ > 0) {
    --index_;
  }
}

// After a value: blanks and tabs, then at most one comma or line end are consumed; anything
// else is left to begin the next value.
void ValueReader::separator_step(int c) {
  while (is_blank(c)) c = next_char();
  if (c == '\n' || c == ',' || c == kEndOfData) return;
  if (c == '\r') {
    const int following = next_char();
    if (following != '\n') put_back(following);
    return;
  }
  put_back(c);
}

// The common case of a number value from a file, taken at once from the bytes read ahead: plain
// bytes after blanks (or after the character given back), ended by a comma, a line end, or
// blanks and what follows them, all within the buffer. Gives what the scan character by
// character gives; false, with nothing consumed, for a value of any other kind.
bool ValueReader::scan_buffered_number(NumberValue& value) {
  const std::string_view bytes = file_->buffered();
  const std::size_t size = bytes.size();
  const bool given_back = pending_ != kEndOfData;
  if (given_back && !is_plain(pending_)) return false;
  std::size_t at = 0;
  if (!given_back) {
    while (at < size && is_blank(bytes[at])) ++at;
  }
  const std::size_t start = at;
  bool point = given_back && pending_ == '.';
  for (; at < size && is_plain(bytes[at]); ++at) point = point || bytes[at] == '.';
  const std::size_t end = at;
  if (end - start + (given_back ? 1 : 0) >= kValueLimit) return false;
  // A line end as the file's text rules read it: LF, or CR LF; a lone CR takes the long way.
  const auto line_end_length = [&](std::size_t k) -> std::size_t {
    if (bytes[k] == '\n') return 1;
    return bytes[k] == '\r' && k + 1 < size && bytes[k + 1] == '\n' ? 2 : 0;
  };
  int following = kEndOfData;
  if (at == size) return false;
  if (bytes[at] == ',') {
    ++at;
  } else if (const std::size_t line_end = line_end_length(at)) {
    at += line_end;
  } else if (is_blank(bytes[at])) {
    // The separator step: blanks, then a comma or a line end, or else a character given back.
    while (at < size && is_blank(bytes[at])) ++at;
    if (at == size || bytes[at] == '\x1A') return false;
    if (bytes[at] == ',') {
      ++at;
    } else if (const std::size_t line_end_after = line_end_length(at)) {
      at += line_end_after;
    } else if (bytes[at] == '\r') {
      return false;
    } else {
      following = static_cast<unsigned char>(bytes[at++]);
    }
  } else {
    return false;
  }
  value.text.clear();
  if (given_back) value.text += static_cast<char>(pending_);
  value.text.append(bytes.substr(start, end - start));
  value.saw_point = point;
  pending_ = following;
  file_->consume(at);
  return true;
}

NumberValue ValueReader::scan_value(ValueKind kind) {
  NumberValue value;
  if (kind == ValueKind::number && file_ && scan_buffered_number(value)) return value;
  bool quoting = false;
  int c = next_char();
  while (is_blank(c)) c = next_char();
  for (;;) {
    if (c == kEndOfData) break;
    if (c == '\n') break;
    if (c == '\r') {
      const int following = next_char();
      if (following != '\n') put_back(following);
      break;
    }
    if (c == '"') {
      if (quoting) {
        quoting = false;
        if (kind == ValueKind::text) {
          separator_step(next_char());
          break;
        }
        c = next_char();
        continue;
      }
      if (value.text.empty()) {
        quoting = true;
        value.quoted = true;
        c = next_char();
        continue;
      }
    } else if (!quoting) {
      if (c == ',') break;
      if (is_blank(c) && kind == ValueKind::number) {
        separator_step(c);
        break;
      }
    }
    if (c == '.') value.saw_point = true;
    value.text += static_cast<char>(c);
    if (value.text.size() == kValueLimit) {
      // The value ends at the limit; a character that would have gone on with it means the
      // value was longer.
      int following = next_char();
      if (quoting && following == '"') {  // the closing quote
        quoting = false;
        following = next_char();
      }
      value.cut = !(following == kEndOfData || following == '\n' || following == '\r' ||
                    (!quoting && (is_blank(following) || following == ',')));
      separator_step(following);
      break;
    }
    c = next_char();
  }
  // A NUL byte ends the value's text.
  const std::size_t nul = value.text.find('\0');
  if (nul != std::string::npos) value.text.resize(nul);
  return value;
}

std::string ValueReader::read_text_value() { return scan_value(ValueKind::text).text; }

std::int32_t ValueReader::read_integer_value() { return read_number_value().integer(); }

NumberValue ValueReader::read_number_value() { return scan_value(ValueKind::number); }

bool ValueReader::skip_whole_line() {
  if (!file_) return false;
  int last = kEndOfData;
  for (;;) {
    const int c = file_->next();
    if (c == '\n') return true;
    // A CR right before the end of the data ends the line in the same way.
    if (c == kEndOfData) return last == '\r';
    last = c;
  }
}

bool ValueReader::at_end_of_file() const {
  if (!file_) return index_ >= line_.size();
  if (!file_->length()) return true;
  if (pending_ != kEndOfData) return false;
  return file_->ended() || file_->position() >= *file_->length();
}

bool ValueReader::input_ended() const {
  if (!file_) return index_ >= line_.size();
  return pending_ == kEndOfData && file_->ended();
}

double text_to_number(std::string_view text) {
  text = skip_blanks(text);
  if (text.empty()) return 0.0;
  if (const int base = radix_base(text)) {
    return static_cast<std::int32_t>(radix_value<std::uint32_t>(text.substr(2), base));
  }
  return decimal_value_at_start(skip_c_space(text));
}

std::int32_t round_to_int32(double value) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(rounded);
}

bool is_complete_number(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (radix_base(text) != 0) return true;
  return decimal_number_length(text) == text.size();
}

}  // namespace orvanel::textio
