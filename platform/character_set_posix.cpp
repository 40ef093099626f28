// Characters and their columns by the C library's multibyte functions under a locale of its
// own, which leaves the process's locale alone.
#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cwchar>

#include <string>

#include "platform/character_set.h"

namespace orvanel::platform {
namespace {

// Makes the locale the calling thread's own for as long as it lives.
class ThreadLocale {
 public:
  explicit ThreadLocale(locale_t locale) : previous_(::uselocale(locale)) {}
  ~ThreadLocale() { ::uselocale(previous_); }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;

 private:
  locale_t previous_;
};

class LocaleCharacters final : public CharacterSet {
 public:
  explicit LocaleCharacters(locale_t locale) : locale_(locale) {}
  ~LocaleCharacters() override { ::freelocale(locale_); }
  LocaleCharacters(const LocaleCharacters&) = delete;
  LocaleCharacters& operator=(const LocaleCharacters&) = delete;

  std::size_t character_length(std::string_view text) const override {
    const ThreadLocale in_locale(locale_);
    wchar_t character = 0;
    std::mbstate_t state{};
    const std::size_t length = std::mbrtowc(&character, text.data(), text.size(), &state);
    if (length == static_cast<std::size_t>(-2)) return 0;
    if (length == static_cast<std::size_t>(-1) || length == 0) return 1;
    return length;
  }

  std::size_t columns(std::string_view text) const override {
    const ThreadLocale in_locale(locale_);
    wchar_t character = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&character, text.data(), text.size(), &state) != text.size()) return 1;
    const int width = ::wcwidth(character);
    return width < 0 ? 1 : static_cast<std::size_t>(width);
  }

 private:
  locale_t locale_;
};

// The locale name the environment gives the character set, as the C library reads it.
std::string environment_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

std::unique_ptr<const CharacterSet> locale_characters(const char* name) {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0) && *name == '\0' &&
      locale_codeset(environment_locale_name()) == "utf8") {
    locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  }
  if (locale == static_cast<locale_t>(0)) return std::make_unique<SingleByteCharacters>();
  std::size_t longest = 1;
  {
    const ThreadLocale in_locale(locale);
    longest = MB_CUR_MAX;
  }
  if (longest == 1) {
    ::freelocale(locale);
    return std::make_unique<SingleByteCharacters>();
  }
  return std::make_unique<LocaleCharacters>(locale);
}

}  // namespace orvanel::platform
