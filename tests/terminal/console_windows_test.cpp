// The console layer in a real console: detection, clearing, the key wait and line entry with
// key events put in the console's input, the console's mode after every way out, and a whole
// interactive run of the program. Needs a console on standard input (under wine: wine started
// on a pseudo-terminal); the test's own output may go elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/terminal.h"
#include "platform/terminal_windows.h"
#include "program_runner.h"

namespace orvanel::platform {
namespace {

using namespace test_support;

constexpr DWORD kLineMode = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;

// A key event of the console: virtual key, character, pressed or released, repeat count.
INPUT_RECORD key_event(WORD virtual_key, char character, bool pressed, WORD repeats = 1) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = pressed ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeats;
  record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
  record.Event.KeyEvent.uChar.AsciiChar = character;
  return record;
}

// A key pressed and released.
std::vector<INPUT_RECORD> stroke(WORD virtual_key, char character = 0, WORD repeats = 1) {
  return {key_event(virtual_key, character, true, repeats),
          key_event(virtual_key, character, false)};
}

std::vector<INPUT_RECORD> typed(const std::string& text) {
  std::vector<INPUT_RECORD> records;
  for (const char c : text) {
    const SHORT key = ::VkKeyScanA(c);
    for (const INPUT_RECORD& record : stroke(static_cast<WORD>(key & 0xFF), c)) {
      records.push_back(record);
    }
  }
  return records;
}

// The console this process runs in, its output made the process's standard output for the
// time of a test, its input's mode and events put back afterwards.
class Console : public testing::Test {
 protected:
  void SetUp() override {
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    if (::GetConsoleMode(input_, &own_mode_) == 0) GTEST_SKIP() << "no console on standard input";
    output_ = ::CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(output_, INVALID_HANDLE_VALUE);
    test_output_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
    ::FlushConsoleInputBuffer(input_);
  }
  void TearDown() override {
    if (output_ == nullptr) return;
    ::SetStdHandle(STD_OUTPUT_HANDLE, test_output_);
    ::CloseHandle(output_);
    ::SetConsoleMode(input_, own_mode_);
    ::FlushConsoleInputBuffer(input_);
  }

  void put(const std::vector<INPUT_RECORD>& records) const {
    DWORD written = 0;
    ASSERT_NE(
        ::WriteConsoleInputA(input_, records.data(), static_cast<DWORD>(records.size()), &written),
        0);
    ASSERT_EQ(written, records.size());
  }
  DWORD events_waiting() const {
    DWORD count = 0;
    ::GetNumberOfConsoleInputEvents(input_, &count);
    return count;
  }
  DWORD mode() const {
    DWORD mode = 0;
    ::GetConsoleMode(input_, &mode);
    return mode;
  }
  CONSOLE_SCREEN_BUFFER_INFO buffer() const {
    CONSOLE_SCREEN_BUFFER_INFO information{};
    ::GetConsoleScreenBufferInfo(output_, &information);
    return information;
  }
  // The text of a row of the screen buffer, without the blanks at its end.
  std::string row(SHORT y) const {
    std::string text(static_cast<std::size_t>(buffer().dwSize.X), ' ');
    DWORD read = 0;
    ::ReadConsoleOutputCharacterA(output_, text.data(), static_cast<DWORD>(text.size()), {0, y},
                                  &read);
    text.resize(read);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // Starts on a blank window.
  void blank_window() const {
    clear_terminal();
    ASSERT_EQ(buffer().dwCursorPosition.X, 0);
  }

  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE test_output_ = nullptr;
  DWORD own_mode_ = 0;
};

TEST_F(Console, Detection) {
  EXPECT_TRUE(stdin_is_terminal());
  EXPECT_TRUE(stdout_is_terminal());
  const HANDLE file = ::CreateFileA("NUL", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file);
  EXPECT_FALSE(stdout_is_terminal());
  ::SetStdHandle(STD_OUTPUT_HANDLE, output_);
  ::CloseHandle(file);
}

TEST_F(Console, ClearBlanksTheWindowAndHomesTheCursor) {
  write_stdout("first\r\nsecond row\r\nthird");
  clear_terminal();
  const CONSOLE_SCREEN_BUFFER_INFO after = buffer();
  EXPECT_EQ(after.dwCursorPosition.X, 0);
  EXPECT_EQ(after.dwCursorPosition.Y, after.srWindow.Top);
  for (SHORT y = after.srWindow.Top; y <= after.srWindow.Bottom; ++y) EXPECT_EQ(row(y), "") << y;
}

TEST_F(Console, LongTextWrapsAtTheBufferWidth) {
  blank_window();
  const SHORT top = buffer().dwCursorPosition.Y;
  const auto width = static_cast<std::size_t>(buffer().dwSize.X);
  write_stdout(std::string(width, 'a') + "bc");
  EXPECT_EQ(row(top), std::string(width, 'a'));
  EXPECT_EQ(row(static_cast<SHORT>(top + 1)), "bc");
}

// Shift, Ctrl and Alt alone and key releases do not end the wait; the first key does, and the
// events after it stay waiting. The console has its own mode back.
TEST_F(Console, KeyWaitEndsAtTheFirstKey) {
  std::vector<INPUT_RECORD> events;
  for (const int modifier : {VK_SHIFT, VK_CONTROL, VK_MENU}) {
    for (const INPUT_RECORD& record : stroke(static_cast<WORD>(modifier))) {
      events.push_back(record);
    }
  }
  for (const INPUT_RECORD& record : typed("xy")) events.push_back(record);
  put(events);
  wait_for_key_press();
  EXPECT_EQ(events_waiting(), 3u);  // the release of x, y pressed and released
  EXPECT_EQ(mode(), own_mode_);
}

TEST_F(Console, KeyWaitEndsAtACloseNotification) {
  EXPECT_FALSE(windows::end_key_wait_on_close());  // no wait to end
  std::thread notifier([&] {
    // The wait is on once the console is in key mode.
    while ((mode() & ENABLE_LINE_INPUT) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    windows::end_key_wait_on_close();
  });
  wait_for_key_press();
  notifier.join();
  EXPECT_EQ(mode(), own_mode_);
}

struct EntryCase {
  const char* name;
  std::vector<INPUT_RECORD> keys;
  std::string line;
  std::string shown;  // the row after the prompt "? "
  SHORT cursor;       // the cursor's column after Enter
};

TEST_F(Console, LineEntryEditsAndShows) {
  const std::vector<EntryCase> cases = {
      {"insert after moving left",
       [] {
         std::vector<INPUT_RECORD> keys = typed("abc");
         for (int k = 0; k < 2; ++k) {
           for (const INPUT_RECORD& record : stroke(VK_LEFT)) keys.push_back(record);
         }
         for (const INPUT_RECORD& record : typed("X")) keys.push_back(record);
         return keys;
       }(),
       "aXbc", "? aXbc", 6},
      {"a held key repeats", stroke('Z', 'z', 3), "zzz", "? zzz", 5},
      {"backspace and escape",
       [] {
         std::vector<INPUT_RECORD> keys = typed("abc");
         for (const INPUT_RECORD& record : stroke(VK_ESCAPE, 27)) keys.push_back(record);
         for (const INPUT_RECORD& record : typed("de")) keys.push_back(record);
         for (const INPUT_RECORD& record : stroke(VK_BACK, 8)) keys.push_back(record);
         return keys;
       }(),
       "d", "? d", 3},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    blank_window();
    const SHORT top = buffer().dwCursorPosition.Y;
    write_stdout("? ");
    std::vector<INPUT_RECORD> keys = c.keys;
    for (const INPUT_RECORD& record : stroke(VK_RETURN, '\r')) keys.push_back(record);
    put(keys);
    EXPECT_EQ(edit_terminal_line(), c.line);
    EXPECT_EQ(row(top), c.shown);
    EXPECT_EQ(buffer().dwCursorPosition.X, c.cursor);
    EXPECT_EQ(buffer().dwCursorPosition.Y, top);
    write_stdout("\r\n");
  }
  // Key mode stays on until the key wait, so that keys typed in between are not echoed.
  EXPECT_EQ(mode() & kLineMode, 0u);
  windows::leave_key_mode();
  EXPECT_EQ(mode(), own_mode_);
}

// A line longer than the buffer's width wraps, and Home takes the cursor back up to its start.
TEST_F(Console, WrappedLineAndCursorMoves) {
  blank_window();
  const SHORT top = buffer().dwCursorPosition.Y;
  const auto width = static_cast<std::size_t>(buffer().dwSize.X);
  const std::string line(width, 'w');
  write_stdout("? ");
  std::vector<INPUT_RECORD> keys = typed(line);
  for (const INPUT_RECORD& record : stroke(VK_HOME)) keys.push_back(record);
  put(keys);
  std::thread checker([&] {
    // Nothing but the Enter is left when Home has been taken.
    while (events_waiting() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const COORD at = buffer().dwCursorPosition;
    EXPECT_EQ(at.X, 2);
    EXPECT_EQ(at.Y, top);
    put(stroke(VK_RETURN, '\r'));
  });
  EXPECT_EQ(edit_terminal_line(), line);
  checker.join();
  EXPECT_EQ(row(top), "? " + line.substr(0, width - 2));
  EXPECT_EQ(row(static_cast<SHORT>(top + 1)), "ww");
  EXPECT_EQ(buffer().dwCursorPosition.Y, top + 1);
  windows::leave_key_mode();
}

// The screen buffer narrowed during an entry: the editor wraps what follows at the new width.
TEST_F(Console, EntryFollowsAWidthChange) {
  blank_window();
  const CONSOLE_SCREEN_BUFFER_INFO before = buffer();
  const SHORT top = before.dwCursorPosition.Y;
  constexpr SHORT kNarrow = 60;
  write_stdout("? ");
  put(typed("ab"));
  const std::string rest(70, 'r');
  std::thread resizer([&] {
    while (events_waiting() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const SMALL_RECT window = {0, before.srWindow.Top, kNarrow - 1, before.srWindow.Bottom};
    ::SetConsoleWindowInfo(output_, TRUE, &window);
    ::SetConsoleScreenBufferSize(output_, {kNarrow, before.dwSize.Y});
    std::vector<INPUT_RECORD> keys = typed(rest);
    // Home goes up a row only at the new width; X is drawn where the editor thinks it is.
    for (const INPUT_RECORD& record : stroke(VK_HOME)) keys.push_back(record);
    for (const INPUT_RECORD& record : typed("X")) keys.push_back(record);
    for (const INPUT_RECORD& record : stroke(VK_RETURN, '\r')) keys.push_back(record);
    put(keys);
  });
  const std::string line = edit_terminal_line();
  resizer.join();
  const CONSOLE_SCREEN_BUFFER_INFO after = buffer();
  ::SetConsoleScreenBufferSize(output_, before.dwSize);
  ::SetConsoleWindowInfo(output_, TRUE, &before.srWindow);
  windows::leave_key_mode();
  ASSERT_EQ(after.dwSize.X, kNarrow) << "the console keeps its width";
  EXPECT_EQ(line, "Xab" + rest);
  EXPECT_EQ(row(top), "? Xab" + rest.substr(0, kNarrow - 5));
  EXPECT_EQ(row(static_cast<SHORT>(top + 1)), rest.substr(kNarrow - 5));
  EXPECT_EQ(after.dwCursorPosition.X, 75 - kNarrow);
  EXPECT_EQ(after.dwCursorPosition.Y, top + 1);
}

// Ctrl+C, Ctrl+Break and a close outside a key wait give the console its own mode back and leave
// the end of the process to the system.
TEST_F(Console, ModeRestoredBeforeTheSystemEndsTheProcess) {
  for (const DWORD event :
       {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}, DWORD{CTRL_CLOSE_EVENT}}) {
    SCOPED_TRACE(event);
    write_stdout("? ");
    put(stroke(VK_RETURN, '\r'));
    edit_terminal_line();
    ASSERT_EQ(mode() & kLineMode, 0u);
    EXPECT_FALSE(windows::handle_console_event(event));
    EXPECT_EQ(mode(), own_mode_);
    write_stdout("\r\n");
  }
}

// The program run interactively in this console, its answers typed as key events: the screen
// text (on a file: the typed lines as they were entered), the key that ends the run taken, and
// the console in its own mode afterwards. A file name typed with an accent in the console's
// code page (437: é is 0x82) names the file as the system's ANSI code page has it (1252: 0xE9).
TEST_F(Console, InteractiveRun) {
  struct Case {
    const char* name;
    std::string typed_name;
    std::string file_name;
  };
  const Case cases[] = {
      {"plain name", "tied.txt", "tied.txt"},
      {"name with an accent", "\x82tang.txt", "\xe9tang.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.typed_name != c.file_name && (::GetConsoleCP() != 437 || ::GetACP() != 1252)) {
      GTEST_SKIP() << "needs the console code page 437 and the ANSI code page 1252";
    }
    // Made by the C library, which takes the name in the ANSI code page as the program does.
    Scratch scratch;
    std::FILE* matrix = std::fopen((scratch.dir().string() + "\\" + c.file_name).c_str(), "wb");
    ASSERT_NE(matrix, nullptr);
    std::fputs(kTiedFour.c_str(), matrix);
    std::fclose(matrix);
    std::vector<INPUT_RECORD> keys;
    for (const std::string& answer :
         {c.typed_name, std::string("4"), std::string("1"), std::string("1"), std::string("5")}) {
      for (const INPUT_RECORD& record : typed(answer)) keys.push_back(record);
      for (const INPUT_RECORD& record : stroke(VK_RETURN, '\r')) keys.push_back(record);
    }
    keys.push_back(stroke(VK_SPACE, ' ')[0]);
    put(keys);
    RunSettings settings;
    settings.terminal_input = true;
    const RunOutcome run = run_program(scratch.dir(), {}, "1", std::nullopt, settings);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kBanner + "- dissimilarity matrix file name? " + c.typed_name + "\r\n" +
                           "- dissimilarity matrix dimension? 4\r\n" +
                           "- minimum number of objects in group #1? 1\r\n" +
                           "- minimum number of objects in group #2? 1\r\n" +
                           "- number of permutations? 5\r\n\r\n" + kTiedRows +
                           lines({"", "Press any key..."}));
    EXPECT_EQ(run.result_file, kTiedRecords);
    EXPECT_EQ(events_waiting(), 0u);
    EXPECT_EQ(mode(), own_mode_);
  }
}

// An interactive run that ends at an error, without the key wait: the console has its own mode
// back as the process ends.
TEST_F(Console, InteractiveRunEndingAtAnError) {
  Scratch scratch;
  std::vector<INPUT_RECORD> keys;
  for (const char* answer : {"none.txt", "4", "1", "1", "5"}) {
    for (const INPUT_RECORD& record : typed(answer)) keys.push_back(record);
    for (const INPUT_RECORD& record : stroke(VK_RETURN, '\r')) keys.push_back(record);
  }
  put(keys);
  RunSettings settings;
  settings.terminal_input = true;
  const RunOutcome run = run_program(scratch.dir(), {}, "1", std::nullopt, settings);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.ends_with(
      "- number of permutations? 5\r\n\r\n"
      "Error: cannot open the matrix file \"none.txt\": No such file or directory\r\n"))
      << run.out;
  EXPECT_EQ(mode(), own_mode_);
}

}  // namespace
}  // namespace orvanel::platform
