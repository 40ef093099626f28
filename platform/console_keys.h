// Turns the key events of a Windows console's input into the line editor's keys. Plain logic,
// free of the system's types, so that it is tested on every system.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/key_decoder.h"

namespace orvanel::platform {

// The modifier state of a console key event, in the console's own bits.
namespace console_modifiers {
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;
// A key of the editing or cursor block, not its twin on the numeric keypad.
inline constexpr std::uint32_t kEnhancedKey = 0x0100;
}  // namespace console_modifiers

// A key event as the console reports it: pressed or released, the key's virtual-key code, the
// character it gives in the console's code page (0 for none), and the modifier state.
struct ConsoleKeyEvent {
  bool pressed = true;
  std::uint16_t virtual_key = 0;
  unsigned char character = 0;
  std::uint32_t modifiers = 0;
};

// The key an event gives, or none. A press gives a key when it gives a character or is a
// function, cursor or editing key: Enter, Tab, Backspace, Delete, Esc, the cursor keys, Home
// and End by their virtual keys, a character by its byte (see byte_key), anything else as an
// ignored key (Insert, Page Up, function keys; Alt with a key, while AltGr, which the console
// reports as Ctrl and Alt, types characters as usual). Shift, Ctrl, Alt, the Windows keys and
// the lock keys pressed alone give none, nor do the keypad keys while Alt is held, which type
// a character by its code: that character comes with the release of Alt. Other releases give
// none.
std::optional<Key> console_key(const ConsoleKeyEvent& event);

}  // namespace orvanel::platform
