// A small model of an xterm-compatible screen, so tests can check what the user would see
// rather than the bytes that drew it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::terminal_test {

// How the screen reads the bytes of text: one byte a cell, or UTF-8 characters, wide ones
// (East Asian) taking two cells and combining accents none.
enum class Encoding { single_byte, utf8 };

// Understands what the program writes: printable characters with the right-margin pending
// wrap, CR, LF, BS, BEL, and the CSI sequences A, B, C, D, G, H, J and K. In UTF-8, a wide
// character that does not fit in the rest of a row goes to the next, writing over half of a
// wide character blanks its other half, and a byte that begins no character takes a cell of
// its own. Rows that scroll off the top are kept, so `text` shows the whole session.
class VirtualScreen {
 public:
  VirtualScreen(std::size_t width, std::size_t height, Encoding encoding = Encoding::single_byte);

  void feed(std::string_view bytes);

  // The rows scrolled away and the visible ones, trailing blanks removed, each ending in '\n';
  // empty rows at the bottom left out.
  std::string text() const;
  std::string row(std::size_t visible_row) const;
  std::size_t cursor_row() const { return row_; }
  std::size_t cursor_column() const { return column_; }
  int beeps() const { return beeps_; }

 private:
  // A row of cells: each holds the bytes it shows; the right half of a wide character holds
  // none.
  using Row = std::vector<std::string>;

  void text_byte(char byte);
  void finish_character();
  void put(std::string character, std::size_t columns);
  void line_feed();
  void control_sequence(char final_byte);
  std::size_t parameter(std::size_t index, std::size_t fallback) const;
  void clear_row_from(std::size_t row, std::size_t column);
  // Blanks what is left of a wide character when the cell at `column` is written over.
  void break_wide_character(std::size_t column);
  static std::string joined(const Row& row);

  std::size_t width_;
  std::size_t height_;
  Encoding encoding_;
  std::vector<Row> scrolled_;
  std::vector<Row> cells_;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool wrap_pending_ = false;
  int beeps_ = 0;
  enum class State { kText, kEscape, kSequence } state_ = State::kText;
  std::string parameters_;
  std::string character_;  // the bytes of a UTF-8 character so far
  std::size_t character_length_ = 0;
};

}  // namespace orvanel::terminal_test
