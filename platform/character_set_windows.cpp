// Characters and their columns under a console code page: single bytes, UTF-8 (65001), or the
// double-byte code pages of East Asian consoles.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/character_set.h"

namespace orvanel::platform {
namespace {

constexpr unsigned kUtf8CodePage = 65001;

// Characters that take two columns (East Asian Wide and Fullwidth): Hangul Jamo, CJK, Hangul
// syllables, compatibility ideographs, vertical and small forms, fullwidth forms, and the
// supplementary ideographic planes.
bool wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || c == 0x2329 || c == 0x232A ||
         (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE19) ||
         (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x2FFFD) ||
         (c >= 0x30000 && c <= 0x3FFFD);
}

// The length of the UTF-8 character `text` begins with, as a strict decoder takes it (no
// overlong forms, surrogates or values past U+10FFFF).
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 1;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k >= text.size()) return 0;
    const unsigned char first = k == 1 ? low : 0x80;
    const unsigned char last = k == 1 ? high : 0xBF;
    if (byte(k) < first || byte(k) > last) return 1;
  }
  return length;
}

class CodePageCharacters final : public CharacterSet {
 public:
  explicit CodePageCharacters(unsigned code_page) : code_page_(code_page) {}

  std::size_t character_length(std::string_view text) const override {
    if (code_page_ == kUtf8CodePage) return utf8_length(text);
    if (::IsDBCSLeadByteEx(code_page_, static_cast<BYTE>(text[0])) == 0) return 1;
    return text.size() < 2 ? 0 : 2;
  }

  std::size_t columns(std::string_view character) const override {
    wchar_t units[2] = {};
    const int count = ::MultiByteToWideChar(code_page_, MB_ERR_INVALID_CHARS, character.data(),
                                            static_cast<int>(character.size()), units, 2);
    if (count <= 0) return 1;
    if (count == 2) {
      const char32_t c = 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) +
                         (static_cast<char32_t>(units[1]) - 0xDC00);
      return wide(c) ? 2 : 1;
    }
    // A combining mark is nonspacing; a precomposed letter with an accent is nonspacing as well
    // in the system's tables, and a letter besides.
    WORD type = 0;
    if (::GetStringTypeW(CT_CTYPE3, units, 1, &type) != 0 && (type & C3_NONSPACING) != 0 &&
        (type & C3_ALPHA) == 0) {
      return 0;
    }
    return wide(units[0]) ? 2 : 1;
  }

 private:
  unsigned code_page_;
};

// "C.UTF-8", "en_US.utf8", ".65001", "ja_JP.932": the code page a locale name names, 0 for none.
unsigned named_code_page(std::string_view name) {
  const std::string codeset = locale_codeset(name);
  if (codeset == "utf8") return kUtf8CodePage;
  if (codeset.empty() || codeset.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<unsigned>(std::strtoul(codeset.c_str(), nullptr, 10));
}

}  // namespace

// "" names the console's: what it shows is in its output code page.
std::unique_ptr<const CharacterSet> locale_characters(const char* name) {
  const unsigned code_page = *name == '\0' ? ::GetConsoleOutputCP() : named_code_page(name);
  CPINFO information{};
  if (code_page == 0 || ::GetCPInfo(code_page, &information) == 0 || information.MaxCharSize == 1) {
    return std::make_unique<SingleByteCharacters>();
  }
  return std::make_unique<CodePageCharacters>(code_page);
}

}  // namespace orvanel::platform
