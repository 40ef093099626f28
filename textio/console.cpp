// Screen output through the terminal seam.
#include "textio/console.h"

#include <cstdio>
#include <string>

#include "platform/terminal.h"

namespace orvanel::textio {

void write_text(std::string_view text) { platform::write_stdout(text); }

void write_line(std::string_view text) {
  // The text and CR LF are joined first so that they go out in one write.
  std::string line(text);
  line += kLineEnd;
  platform::write_stdout(line);
}

void write_line_end() { platform::write_stdout(kLineEnd); }

void write_integer(std::int32_t value) {
  char text[16];
  // "% d" gives 42 as " 42" and -7 as "-7"; the longest value, -2147483648, needs 11 characters
  // plus the terminator, so 16 is enough.
  const int length = std::snprintf(text, sizeof text, "% d", value);
  write_line(std::string_view(text, static_cast<std::size_t>(length)));
}

std::string printable(std::string_view text) {
  std::string shown;
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    // Byte 27, for example, becomes "\x1B"; bytes 128 and above pass through unchanged.
    if (code < 32 || code == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      shown += escaped;
    } else {
      shown += byte;
    }
  }
  return shown;
}

void clear_screen() { platform::clear_terminal(); }

void wait_for_key() { platform::wait_for_key_press(); }

}  // namespace orvanel::textio
