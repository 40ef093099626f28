// The text on the cursor's row, kept from what standard output was given.
#include "platform/cursor_row.h"

#include "platform/terminal.h"

namespace orvanel::platform {
namespace {

std::string cursor_row_text;

}  // namespace

const std::string& row_text() { return cursor_row_text; }

void remember_row_text(std::string_view bytes) {
  const std::size_t line_end = bytes.find_last_of("\r\n");
  if (line_end == std::string_view::npos) {
    cursor_row_text += bytes;
  } else {
    cursor_row_text.assign(bytes.substr(line_end + 1));
  }
}

void forget_row_text() { cursor_row_text.clear(); }

void settle_entered_line(std::string_view line, bool shown) {
  if (shown) {
    remember_row_text(line);
  } else {
    write_stdout(line);
  }
}

}  // namespace orvanel::platform
