// Reading a locale name; the same on every system.
#include <algorithm>
#include <cctype>

#include "platform/character_set.h"

namespace orvanel::platform {

std::string locale_codeset(std::string_view name) {
  const std::size_t point = name.find('.');
  if (point == std::string_view::npos) return "";
  std::string codeset(name.substr(point + 1, name.find('@', point) - point - 1));
  std::erase(codeset, '-');
  std::transform(codeset.begin(), codeset.end(), codeset.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return codeset;
}

}  // namespace orvanel::platform
