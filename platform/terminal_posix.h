// The POSIX terminal's parts, shared among its files: the output writer, the key mode and the
// signals that concern the terminal. Not for use outside platform/.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvanel::platform::posix {

// ---- Output (terminal_output_posix.cpp)

// Writes every byte to standard output, retrying interrupted writes; a write that fails ends
// silently.
void write_all(std::string_view bytes);
// Columns of the terminal on standard output; 80 when it does not tell.
std::size_t terminal_width();

// ---- Modes (terminal_mode_posix.cpp)

// Takes the terminal on standard input into key mode: no echo, keys one by one, signal keys
// still working. The first call saves the terminal's own mode and sets up the signals below.
void enter_key_mode();
// Gives the terminal its own mode back, if in key mode. Async-signal-safe.
void leave_key_mode();
// While the process is stopped the terminal shows its own mode, and the key mode returns when
// it goes on, if it was on. Async-signal-safe.
void show_own_mode_while_stopped();
void show_key_mode_again();

// ---- Signals (terminal_signals_posix.cpp)

// Once: SIGINT, SIGTERM, SIGHUP and SIGQUIT leave the key mode before they end the process
// (SIGTERM and SIGHUP only end a key wait); SIGTSTP and SIGCONT hand the terminal over; SIGWINCH
// is noted. A signal the process was started to ignore stays ignored.
void install_terminal_signals();
// A key wait that SIGHUP or SIGTERM end instead of the process.
void begin_key_wait();
bool key_wait_ended();
void end_key_wait();
// Whether the terminal was resized, or the process continued after a stop, since the last call.
bool take_resized();
bool take_continued();

}  // namespace orvanel::platform::posix
