// How a terminal shows the bytes of a line: where each character ends and how many columns it
// takes, under the character set of its locale.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orvanel::platform {

class CharacterSet {
 public:
  virtual ~CharacterSet() = default;

  // The length in bytes of the character `text` begins with (`text` not empty): 0 when `text`
  // is only the unfinished start of one; 1 for a byte that begins no character, which the
  // terminal shows as one mark.
  virtual std::size_t character_length(std::string_view text) const = 0;

  // The columns the terminal gives the character `character`, as character_length delimits
  // it: 0 for one that combines with the character before it, 2 for a wide one, 1 otherwise
  // (also for a byte that begins no character and for one the terminal cannot show).
  virtual std::size_t columns(std::string_view character) const = 0;
};

// One byte, one character, one column: the character set of a single-byte locale.
class SingleByteCharacters final : public CharacterSet {
 public:
  std::size_t character_length(std::string_view) const override { return 1; }
  std::size_t columns(std::string_view) const override { return 1; }
};

// The codeset a locale name gives after its point, in lower case and without hyphens: "utf8"
// for "en_US.UTF-8" and "de_DE.utf8@euro", "932" for "ja_JP.932"; empty when it gives none.
std::string locale_codeset(std::string_view name);

// The character set of the locale `name`, "" for the one the environment names (LC_ALL,
// LC_CTYPE, LANG; a UTF-8 locale that is not installed counts as C.UTF-8). Single bytes when
// its characters are single bytes or the locale cannot be had. On Windows a locale is a console
// code page: "" is the console's, a name's codeset is UTF-8 or a code page's number.
std::unique_ptr<const CharacterSet> locale_characters(const char* name);

}  // namespace orvanel::platform
