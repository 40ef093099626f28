// The line editor's logic: the typed line, its insertion point, and the bytes that keep an
// xterm-compatible screen in step with them, wrapping at the terminal width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/character_set.h"
#include "platform/key_decoder.h"

namespace orvanel::platform {

// The editor moves, erases and draws by characters as the terminal shows them under its
// character set: a character with those of no width that follow it (combining accents) is
// one unit of `columns` columns, one of 0 only at the start of the line. The line keeps the
// bytes exactly as typed, and a character comes in as its bytes arrive, one key each.
//
// Screen positions are offsets from the first column of the row the prompt starts on; the
// terminal shows offset p at row p / width, column p % width. A wide character that does not
// fit in what is left of a row starts the next one, and the cells it leaves are blanked. The
// editor keeps the terminal's cursor off the "pending wrap" state of the right margin, so
// every offset it moves from is where the cursor really is.
class LineEditor {
 public:
  // `prompt` is the text already shown on the cursor's row, which the line continues; the
  // cursor stands right after it. `characters` must outlive the editor.
  LineEditor(std::string prompt, std::size_t width, const CharacterSet& characters);

  void press(Key key);
  // The terminal changed its width and, like most, rewrapped what it showed; draw it all anew.
  void resize(std::size_t width);
  // Others wrote to the screen while the process was stopped, and the cursor now stands on a
  // fresh row of a terminal of this width: draw prompt and line anew there.
  void redraw_on_fresh_row(std::size_t width);

  bool entered() const { return entered_; }
  const std::string& line() const { return line_; }
  std::size_t width() const { return width_; }
  // The insertion point: a byte offset into line(), always between two characters.
  std::size_t cursor() const { return cursor_; }
  // The bytes to write to the terminal since the last call.
  std::string take_output();

 private:
  // A unit the cursor moves over: bytes [begin, end) of its text, `columns` columns wide.
  struct Glyph {
    std::size_t begin;
    std::size_t end;
    std::size_t columns;
  };
  // A text's glyphs and where each starts on the screen; `starts` ends with where the text ends.
  struct Layout {
    std::vector<Glyph> glyphs;
    std::vector<std::size_t> starts;
  };

  Layout layout(std::string_view text, std::size_t offset) const;
  Layout line_layout() const { return layout(line_, prompt_end()); }
  std::size_t prompt_end() const;
  // The glyph of the line that holds byte `index` (the number of glyphs at the line's end).
  static std::size_t glyph_at(const Layout& line, std::size_t index);
  // Moves the insertion point to a byte offset between two glyphs.
  void move_cursor(std::size_t index);

  // Takes the characters whose bytes are complete into the line; all that is waiting when
  // `all`, a started character that never finished as it was typed.
  void take_pending(bool all);
  // Draws prompt and line from the start of the cursor's row.
  void redraw();
  void insert(std::string_view text);
  void erase_glyph(std::size_t glyph);
  // Writes the line from its glyph `glyph` on; the terminal cursor ends after the line.
  void draw_from(const Layout& line, std::size_t glyph);
  void write_glyphs(std::string_view text, const Layout& text_layout, std::size_t first);
  void move_screen_to(std::size_t offset);

  std::string prompt_;
  const CharacterSet& characters_;
  std::string line_;
  std::string pending_;  // the bytes of a character not yet complete
  std::size_t cursor_ = 0;
  std::size_t width_;
  std::size_t screen_;  // where the terminal's cursor is
  bool entered_ = false;
  std::string output_;
};

}  // namespace orvanel::platform
