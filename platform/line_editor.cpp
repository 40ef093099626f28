// One-line editing: insertion at the cursor, deletion, cursor moves and redraws of wrapped rows,
// by characters and the columns the terminal gives them.
#include "platform/line_editor.h"

#include <algorithm>
#include <utility>

namespace orvanel::platform {
namespace {

constexpr std::size_t kTabStop = 8;
constexpr std::string_view kClearToScreenEnd = "\x1b[J";
// Text that fills the last column leaves the cursor there with the wrap still pending, where
// moves and clears act on the wrong row. A blank past the line's end carries the cursor over
// to the next row and a backspace returns it to that row's start; unlike a line end, this keeps
// the row soft-wrapped, so terminals that rewrap on a resize keep prompt and line together.
constexpr std::string_view kSettleWrap = " \b";

void append_move(std::string& out, std::size_t count, char direction) {
  if (count == 0) return;
  out += "\x1b[";
  if (count > 1) out += std::to_string(count);
  out += direction;
}

}  // namespace

LineEditor::LineEditor(std::string prompt, std::size_t width, const CharacterSet& characters)
    : prompt_(std::move(prompt)),
      characters_(characters),
      width_(std::max<std::size_t>(width, 1)),
      screen_(prompt_end()) {
  // The prompt is on the screen already; only a wrap it left pending needs settling.
  if (!prompt_.empty() && screen_ % width_ == 0) output_ = kSettleWrap;
}

std::string LineEditor::take_output() { return std::exchange(output_, std::string()); }

void LineEditor::press(Key key) {
  if (key.kind != KeyKind::kCharacter) take_pending(true);
  const Layout line = line_layout();
  const std::size_t at = glyph_at(line, cursor_);  // the glyph after the cursor
  // The insertion point nearest before the screen offset, on the line.
  const auto point_before = [&](std::size_t offset) {
    std::size_t glyph = 0;
    while (glyph < line.glyphs.size() && line.starts[glyph + 1] <= offset) ++glyph;
    return glyph < line.glyphs.size() ? line.glyphs[glyph].begin : line_.size();
  };
  switch (key.kind) {
    case KeyKind::kCharacter:
      pending_ += static_cast<char>(key.character);
      take_pending(false);
      break;
    case KeyKind::kTab: {
      std::size_t columns = 0;  // from the line's start, not the screen's
      for (std::size_t glyph = 0; glyph < at; ++glyph) columns += line.glyphs[glyph].columns;
      insert(std::string(kTabStop - columns % kTabStop, ' '));
      break;
    }
    case KeyKind::kBackspace:
      if (at > 0) erase_glyph(at - 1);
      break;
    case KeyKind::kDelete:
      if (at < line.glyphs.size()) {
        erase_glyph(at);
      } else {
        output_ += '\a';
      }
      break;
    case KeyKind::kLeft:
      if (at > 0) move_cursor(line.glyphs[at - 1].begin);
      break;
    case KeyKind::kRight:
      if (at < line.glyphs.size()) move_cursor(line.glyphs[at].end);
      break;
    case KeyKind::kHome:
      move_cursor(0);
      break;
    case KeyKind::kEnd:
      move_cursor(line_.size());
      break;
    case KeyKind::kUp:
      if (line.starts[at] >= prompt_end() + width_) {
        move_cursor(point_before(line.starts[at] - width_));
      }
      break;
    case KeyKind::kDown:
      if (line.starts[at] + width_ <= line.starts.back()) {
        move_cursor(point_before(line.starts[at] + width_));
      }
      break;
    case KeyKind::kEscape:
      line_.clear();
      move_cursor(0);
      output_ += kClearToScreenEnd;
      break;
    case KeyKind::kEnter:
      move_cursor(line_.size());
      entered_ = true;
      break;
    case KeyKind::kIgnored:
      break;
  }
}

void LineEditor::resize(std::size_t width) {
  width_ = std::max<std::size_t>(width, 1);
  // The terminal kept the cursor on its character while it rewrapped.
  const Layout line = line_layout();
  screen_ = line.starts[glyph_at(line, cursor_)];
  move_screen_to(0);
  redraw();
}

void LineEditor::redraw_on_fresh_row(std::size_t width) {
  width_ = std::max<std::size_t>(width, 1);
  output_ += '\r';
  screen_ = 0;
  redraw();
}

LineEditor::Layout LineEditor::layout(std::string_view text, std::size_t offset) const {
  Layout result;
  for (std::size_t at = 0; at < text.size();) {
    // A character left unfinished at the end shows as marks, one a byte.
    const std::size_t length =
        std::max<std::size_t>(characters_.character_length(text.substr(at)), 1);
    const std::size_t columns = characters_.columns(text.substr(at, length));
    if (columns == 0 && !result.glyphs.empty()) {
      result.glyphs.back().end = at + length;
    } else {
      result.glyphs.push_back({at, at + length, columns});
    }
    at += length;
  }
  for (const Glyph& glyph : result.glyphs) {
    if (glyph.columns <= width_ && offset % width_ + glyph.columns > width_) {
      offset += width_ - offset % width_;
    }
    result.starts.push_back(offset);
    offset += glyph.columns;
  }
  result.starts.push_back(offset);
  return result;
}

std::size_t LineEditor::prompt_end() const { return layout(prompt_, 0).starts.back(); }

std::size_t LineEditor::glyph_at(const Layout& line, std::size_t index) {
  std::size_t glyph = 0;
  while (glyph < line.glyphs.size() && line.glyphs[glyph].end <= index) ++glyph;
  return glyph;
}

void LineEditor::move_cursor(std::size_t index) {
  cursor_ = index;
  const Layout line = line_layout();
  move_screen_to(line.starts[glyph_at(line, index)]);
}

void LineEditor::take_pending(bool all) {
  while (!pending_.empty()) {
    std::size_t length = characters_.character_length(pending_);
    if (length == 0) {
      if (!all) return;
      length = pending_.size();
    }
    const std::string character = pending_.substr(0, length);
    pending_.erase(0, length);
    insert(character);
  }
}

void LineEditor::redraw() {
  output_ += kClearToScreenEnd;
  write_glyphs(prompt_, layout(prompt_, 0), 0);
  const Layout line = line_layout();
  draw_from(line, 0);
  move_screen_to(line.starts[glyph_at(line, cursor_)]);
}

void LineEditor::insert(std::string_view text) {
  line_.insert(cursor_, text);
  const Layout line = line_layout();
  // The glyph that holds the first byte inserted begins before it when that byte is an accent
  // combining with the character before the cursor.
  draw_from(line, glyph_at(line, cursor_));
  move_cursor(line.glyphs[glyph_at(line, cursor_ + text.size() - 1)].end);
}

void LineEditor::erase_glyph(std::size_t glyph) {
  const Glyph erased = line_layout().glyphs[glyph];
  line_.erase(erased.begin, erased.end - erased.begin);
  const Layout line = line_layout();
  const std::size_t first = glyph_at(line, erased.begin);
  draw_from(line, first);
  output_ += kClearToScreenEnd;  // what the line showed past its new end
  move_cursor(first < line.glyphs.size() ? line.glyphs[first].begin : line_.size());
}

void LineEditor::draw_from(const Layout& line, std::size_t glyph) {
  // From the end of the glyph before, so that cells a wide glyph leaves are blanked as well.
  move_screen_to(glyph == 0 ? prompt_end()
                            : line.starts[glyph - 1] + line.glyphs[glyph - 1].columns);
  write_glyphs(line_, line, glyph);
}

void LineEditor::write_glyphs(std::string_view text, const Layout& text_layout, std::size_t first) {
  const std::size_t from = screen_;
  for (std::size_t k = first; k < text_layout.glyphs.size(); ++k) {
    const Glyph& glyph = text_layout.glyphs[k];
    output_.append(text_layout.starts[k] - screen_, ' ');
    output_ += text.substr(glyph.begin, glyph.end - glyph.begin);
    screen_ = text_layout.starts[k] + glyph.columns;
  }
  if (screen_ != from && screen_ % width_ == 0) output_ += kSettleWrap;
}

void LineEditor::move_screen_to(std::size_t offset) {
  const std::size_t from_row = screen_ / width_;
  const std::size_t to_row = offset / width_;
  const std::size_t from_column = screen_ % width_;
  const std::size_t to_column = offset % width_;
  if (to_row < from_row) append_move(output_, from_row - to_row, 'A');
  if (to_row > from_row) append_move(output_, to_row - from_row, 'B');
  if (to_column == 0 && from_column != 0) {
    output_ += '\r';
  } else if (to_column > from_column) {
    append_move(output_, to_column - from_column, 'C');
  } else if (to_column < from_column) {
    append_move(output_, from_column - to_column, 'D');
  }
  screen_ = offset;
}

}  // namespace orvanel::platform
