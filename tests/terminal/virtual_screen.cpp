// The screen model the terminal tests read their results from.
#include "virtual_screen.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace orvanel::terminal_test {
namespace {

// A cell holds one space when blank; an empty cell marks the right half of a wide character, and
// joining the row skips it.
const std::string kBlank = " ";

// Only trailing spaces go, so rows compare without the padding of blank cells.
std::string trimmed(const std::string& row) {
  const std::size_t end = row.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : row.substr(0, end + 1);
}

// The bytes of a UTF-8 character its first byte announces; 0 for a byte that begins none.
std::size_t utf8_length(unsigned char first) {
  // C0 and C1 are left out, since they can begin only overlong forms; bytes past F4 are left out
  // too.
  if (first >= 0xC2 && first <= 0xDF) return 2;
  if (first >= 0xE0 && first <= 0xEF) return 3;
  if (first >= 0xF0 && first <= 0xF4) return 4;
  return 0;
}

// Expects a complete sequence. For "\xc3\xa9": 0xC3 & 0x1F = 3, and 3 << 6 | 0x29 = 0xE9.
char32_t code_point(const std::string& character) {
  const auto first = static_cast<unsigned char>(character[0]);
  char32_t value = character.size() == 2   ? first & 0x1Fu
                   : character.size() == 3 ? first & 0x0Fu
                                           : first & 0x07u;
  for (std::size_t k = 1; k < character.size(); ++k) {
    value = value << 6 | (static_cast<unsigned char>(character[k]) & 0x3Fu);
  }
  return value;
}

// Columns of a character, as terminals give them to those the tests use: none for combining
// accents, two for East Asian wide characters, else one.
std::size_t columns_of(char32_t c) {
  // The combining diacritical marks block.
  if (c >= 0x300 && c <= 0x36F) return 0;
  const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                    (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                    (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
                    (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

VirtualScreen::VirtualScreen(std::size_t width, std::size_t height, Encoding encoding)
    : width_(width), height_(height), encoding_(encoding), cells_(height, Row(width, kBlank)) {}

// The state survives between calls, so a sequence split across reads is still parsed. After ESC,
// only '[' opens a control sequence; any other byte is dropped and ends the escape. Parameter
// bytes collect until a final byte in 0x40–0x7E.
void VirtualScreen::feed(std::string_view bytes) {
  for (const char byte : bytes) {
    switch (state_) {
      case State::kText:
        text_byte(byte);
        break;
      case State::kEscape:
        parameters_.clear();
        state_ = byte == '[' ? State::kSequence : State::kText;
        break;
      case State::kSequence:
        if (byte >= 0x40 && byte <= 0x7E) {
          control_sequence(byte);
          state_ = State::kText;
        } else {
          parameters_ += byte;
        }
        break;
    }
  }
}

void VirtualScreen::text_byte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (!character_.empty()) {
    if ((value & 0xC0u) == 0x80u) {
      character_ += byte;
      if (character_.size() == character_length_) finish_character();
      return;
    }
    // Cut short: each byte so far shows as a mark.
    for (const char mark : std::exchange(character_, std::string())) put(std::string(1, mark), 1);
  }
  if (byte == '\x1b') {
    state_ = State::kEscape;
  } else if (byte == '\r') {
    column_ = 0;
    wrap_pending_ = false;
  } else if (byte == '\n') {
    line_feed();
  } else if (byte == '\b') {
    wrap_pending_ = false;
    if (column_ > 0) --column_;
  } else if (byte == '\a') {
    ++beeps_;
  } else if (encoding_ == Encoding::utf8 && value >= 0x80 && utf8_length(value) > 0) {
    character_ = std::string(1, byte);
    character_length_ = utf8_length(value);
  } else if (value >= 32 && byte != 127) {
    put(std::string(1, byte), 1);
  }
}

void VirtualScreen::finish_character() {
  const std::size_t columns = columns_of(code_point(character_));
  put(std::exchange(character_, std::string()), columns);
}

void VirtualScreen::put(std::string character, std::size_t columns) {
  Row* row = &cells_[row_];
  if (columns == 0) {  // on the character before the cursor
    // With a wrap pending, the cursor still sits on the last character written, so the mark goes
    // on that cell rather than the one before.
    std::size_t column = wrap_pending_ || column_ == 0 ? column_ : column_ - 1;
    if ((*row)[column].empty() && column > 0) --column;
    (*row)[column] += character;
    return;
  }
  columns = std::min(columns, width_);
  // Wrapping is deferred. At width 12, a one-column character put at column 11 leaves the cursor
  // at 11 with a wrap pending, while a two-column character at column 11 wraps first.
  if (wrap_pending_ || column_ + columns > width_) {
    column_ = 0;
    line_feed();
    row = &cells_[row_];
  }
  // Overwriting either half of a wide character blanks its other half, so no orphaned half stays
  // on the row.
  for (std::size_t k = 0; k < columns; ++k) break_wide_character(column_ + k);
  (*row)[column_] = std::move(character);
  for (std::size_t k = 1; k < columns; ++k) (*row)[column_ + k].clear();
  if (column_ + columns == width_) {
    column_ = width_ - 1;
    wrap_pending_ = true;
  } else {
    column_ += columns;
  }
}

void VirtualScreen::break_wide_character(std::size_t column) {
  Row& row = cells_[row_];
  if (row[column].empty() && column > 0) {
    row[column - 1] = kBlank;
  } else if (column + 1 < width_ && row[column + 1].empty()) {
    row[column + 1] = kBlank;
  }
}

void VirtualScreen::line_feed() {
  wrap_pending_ = false;
  if (row_ + 1 < height_) {
    ++row_;
    return;
  }
  // At the bottom row, the top row moves to scrolled_, which text() still reports, and row_ stays
  // on the new last row.
  scrolled_.push_back(cells_.front());
  cells_.erase(cells_.begin());
  cells_.emplace_back(width_, kBlank);
}

// A missing or zero parameter gives the fallback. For "5;3", index 1 gives 3, while "" or "0" at
// index 0 gives the fallback.
std::size_t VirtualScreen::parameter(std::size_t index, std::size_t fallback) const {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    start = parameters_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  const std::size_t value = std::strtoul(parameters_.c_str() + start, nullptr, 10);
  return value == 0 ? fallback : value;
}

void VirtualScreen::clear_row_from(std::size_t row, std::size_t column) {
  std::fill(cells_[row].begin() + static_cast<std::ptrdiff_t>(column), cells_[row].end(), kBlank);
}

// Cursor moves are clamped to the screen, and 'G' and 'H' take 1-based positions. Any other final
// byte, such as 'm', changes nothing.
void VirtualScreen::control_sequence(char final_byte) {
  wrap_pending_ = false;
  const std::size_t count = parameter(0, 1);
  switch (final_byte) {
    case 'A':
      row_ -= std::min(row_, count);
      break;
    case 'B':
      row_ = std::min(row_ + count, height_ - 1);
      break;
    case 'C':
      column_ = std::min(column_ + count, width_ - 1);
      break;
    case 'D':
      column_ -= std::min(column_, count);
      break;
    case 'G':
      column_ = std::min(count, width_) - 1;
      break;
    case 'H':
      row_ = std::min(parameter(0, 1), height_) - 1;
      column_ = std::min(parameter(1, 1), width_) - 1;
      break;
    case 'J':
      // Only the exact parameter "2" clears everything; anything else clears from the cursor to
      // the end of the screen.
      if (parameters_ == "2") {
        for (std::size_t row = 0; row < height_; ++row) clear_row_from(row, 0);
      } else {
        clear_row_from(row_, column_);
        for (std::size_t row = row_ + 1; row < height_; ++row) clear_row_from(row, 0);
      }
      break;
    case 'K':
      clear_row_from(row_, column_);
      break;
    default:
      break;
  }
}

std::string VirtualScreen::joined(const Row& row) {
  std::string text;
  for (const std::string& cell : row) text += cell;
  return text;
}

std::string VirtualScreen::row(std::size_t visible_row) const {
  return trimmed(joined(cells_[visible_row]));
}

// The text is the scrolled rows followed by the visible rows up to the last one that is not blank,
// each ending in '\n'. A screen with nothing written gives an empty string.
std::string VirtualScreen::text() const {
  std::string all;
  for (const Row& row : scrolled_) all += trimmed(joined(row)) + '\n';
  std::size_t last = height_;
  while (last > 0 && trimmed(joined(cells_[last - 1])).empty()) --last;
  for (std::size_t row = 0; row < last; ++row) all += trimmed(joined(cells_[row])) + '\n';
  return all;
}

}  // namespace orvanel::terminal_test
