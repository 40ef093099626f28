// What stands on the cursor's row since the last line end: the prompt a line entry continues.
// Shared by the terminal files of every system; not for use outside platform/.
#pragma once

#include <string>
#include <string_view>

namespace orvanel::platform {

const std::string& row_text();
// Takes note of bytes written to standard output.
void remember_row_text(std::string_view bytes);
// The screen was cleared: the cursor stands on an empty row.
void forget_row_text();
// A line entry has ended, and the entered line stands after the prompt on the cursor's row: the
// line editor has shown it, or else (no terminal on standard output to draw on) it is written
// now, as a screen would show the finished line.
void settle_entered_line(std::string_view line, bool shown);

}  // namespace orvanel::platform
