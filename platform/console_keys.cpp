// Console key events to keys, by virtual-key code first and by character after.
#include "platform/console_keys.h"

namespace orvanel::platform {
namespace {

using namespace console_modifiers;

// Virtual-key codes, as the system numbers them.
constexpr std::uint16_t kVkBack = 0x08;
constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkClear = 0x0C;  // keypad 5 without Num Lock
constexpr std::uint16_t kVkReturn = 0x0D;
constexpr std::uint16_t kVkShift = 0x10;
constexpr std::uint16_t kVkControl = 0x11;
constexpr std::uint16_t kVkMenu = 0x12;  // Alt
constexpr std::uint16_t kVkCapital = 0x14;
constexpr std::uint16_t kVkEscape = 0x1B;
constexpr std::uint16_t kVkPrior = 0x21;
constexpr std::uint16_t kVkNext = 0x22;
constexpr std::uint16_t kVkEnd = 0x23;
constexpr std::uint16_t kVkHome = 0x24;
constexpr std::uint16_t kVkLeft = 0x25;
constexpr std::uint16_t kVkUp = 0x26;
constexpr std::uint16_t kVkRight = 0x27;
constexpr std::uint16_t kVkDown = 0x28;
constexpr std::uint16_t kVkInsert = 0x2D;
constexpr std::uint16_t kVkDelete = 0x2E;
constexpr std::uint16_t kVkLeftWindows = 0x5B;
constexpr std::uint16_t kVkRightWindows = 0x5C;
constexpr std::uint16_t kVkNumpad0 = 0x60;
constexpr std::uint16_t kVkNumpad9 = 0x69;
constexpr std::uint16_t kVkNumLock = 0x90;
constexpr std::uint16_t kVkScroll = 0x91;
constexpr std::uint16_t kVkLeftShift = 0xA0;
constexpr std::uint16_t kVkRightMenu = 0xA5;

bool modifier_or_lock(std::uint16_t key) {
  switch (key) {
    case kVkShift:
    case kVkControl:
    case kVkMenu:
    case kVkCapital:
    case kVkNumLock:
    case kVkScroll:
    case kVkLeftWindows:
    case kVkRightWindows:
      return true;
    default:
      return key >= kVkLeftShift && key <= kVkRightMenu;
  }
}

// A key of the numeric keypad: its digits with Num Lock on, their cursor and editing meanings
// with it off (told from the cursor block's keys by the missing enhanced-key flag).
bool keypad_key(const ConsoleKeyEvent& event) {
  if (event.virtual_key >= kVkNumpad0 && event.virtual_key <= kVkNumpad9) return true;
  if ((event.modifiers & kEnhancedKey) != 0) return false;
  switch (event.virtual_key) {
    case kVkInsert:
    case kVkEnd:
    case kVkDown:
    case kVkNext:
    case kVkLeft:
    case kVkClear:
    case kVkRight:
    case kVkHome:
    case kVkUp:
    case kVkPrior:
      return true;
    default:
      return false;
  }
}

// Alt held without Ctrl: with Ctrl it is AltGr, which types characters.
bool alt_held(std::uint32_t modifiers) {
  return (modifiers & (kLeftAlt | kRightAlt)) != 0 && (modifiers & (kLeftCtrl | kRightCtrl)) == 0;
}

std::optional<KeyKind> editing_key(std::uint16_t key) {
  switch (key) {
    case kVkBack:
      return KeyKind::kBackspace;
    case kVkTab:
      return KeyKind::kTab;
    case kVkReturn:
      return KeyKind::kEnter;
    case kVkEscape:
      return KeyKind::kEscape;
    case kVkDelete:
      return KeyKind::kDelete;
    case kVkLeft:
      return KeyKind::kLeft;
    case kVkRight:
      return KeyKind::kRight;
    case kVkUp:
      return KeyKind::kUp;
    case kVkDown:
      return KeyKind::kDown;
    case kVkHome:
      return KeyKind::kHome;
    case kVkEnd:
      return KeyKind::kEnd;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Key> console_key(const ConsoleKeyEvent& event) {
  if (!event.pressed) {
    if (event.virtual_key == kVkMenu && event.character != 0) return byte_key(event.character);
    return std::nullopt;
  }
  if (modifier_or_lock(event.virtual_key)) return std::nullopt;
  if (alt_held(event.modifiers)) {
    if (keypad_key(event)) return std::nullopt;
    return Key{KeyKind::kIgnored, 0};
  }
  if (const std::optional<KeyKind> kind = editing_key(event.virtual_key)) return Key{*kind, 0};
  if (event.character != 0) return byte_key(event.character);
  return Key{KeyKind::kIgnored, 0};
}

}  // namespace orvanel::platform
