// Screen output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanel::textio {

// Every line the program shows ends in CR LF, on a terminal and in redirected output alike.
inline constexpr std::string_view kLineEnd = "\r\n";
// The rule above and below the banner, the table and the zone section: as wide as a table row.
inline constexpr std::string_view kRuleLine = "--------------------------------------------";

// Writes the bytes as they are. Unbuffered: the bytes have left the process when it returns.
// A failing write ends silently.
void write_text(std::string_view text);
// The text, then CR LF.
void write_line(std::string_view text);
void write_line_end();
// The value as the C format "% d" gives it (a blank before zero or a positive value), then
// CR LF.
void write_integer(std::int32_t value);

// The text with every control character (bytes 0-31 and 127) written as \xHH, so that text
// from a file cannot move the cursor or change the terminal when it is shown.
std::string printable(std::string_view text);

// Blanks the terminal and homes the cursor; nothing when standard output is not a terminal.
void clear_screen();
// Returns after one key press at the terminal; at once when standard input is not a terminal.
void wait_for_key();

}  // namespace orvanel::textio
