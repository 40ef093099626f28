// Characters and their columns under a console code page: single bytes, UTF-8 (65001), or the
// double-byte code pages of East Asian consoles.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/character_set.h"
#include "platform/utf8.h"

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

class CodePageCharacters final : public CharacterSet {
 public:
  explicit CodePageCharacters(unsigned code_page) : code_page_(code_page) {}

  std::size_t character_length(std::string_view text) const override {
    if (code_page_ == kUtf8CodePage) {
      const std::size_t length = utf8_sequence_length(text);
      if (length == 0) return 1;  // a byte that begins no character
      return length > text.size() ? 0 : length;
    }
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
