// The Windows console's parts, shared among its files: the output writer, the key mode and the
// console's events. Not for use outside platform/ and its tests.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvanel::platform::windows {

// ---- Output (terminal_output_windows.cpp)

// Writes every byte to standard output; a write that fails ends silently.
void write_all(std::string_view bytes);
// The width of the screen buffer of the console on standard output: where its lines wrap.
// 80 when standard output is no console.
std::size_t console_width();
// Shows the line editor's bytes on the console on standard output: text as it is, the cursor
// moves and the clearing by the console's own calls, the beep as 1000 Hz for 250 ms.
void show_editor_output(std::string_view bytes);

// ---- Modes (terminal_mode_windows.cpp)

// Takes the console input into key mode: no echo, no line editing of its own, window size
// events reported; Ctrl+C and Ctrl+Break as the console's setting has them. The first call
// saves the console's own mode and installs the handler of the console's events.
void enter_key_mode();
// Gives the console input its own mode back, if in key mode. Safe on the thread the system runs
// the handler of the console's events on.
void leave_key_mode();

// ---- Console events (terminal_events_windows.cpp)

// Once: Ctrl+C, Ctrl+Break and the close, logoff and shutdown notifications leave the key mode
// before the system ends the process; the notifications only end a key wait.
void install_console_events();
// A key wait that the close, logoff and shutdown notifications end instead of the process.
void begin_key_wait();
bool key_wait_ended();
void end_key_wait();
// What a close, logoff or shutdown notification does to a running key wait: ends it at its next
// poll. False when no key wait is running.
bool end_key_wait_on_close();
// The handler of the console's events, run on a thread of the system's: true when it has dealt
// with the event, false when the system's own handling (the end of the process) is to follow.
bool handle_console_event(unsigned long event);

}  // namespace orvanel::platform::windows
