// UTF-8 as a strict decoder reads it: no overlong forms, no surrogates, nothing past U+10FFFF.
// Plain logic, for the console's characters and for text written out as UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvanel::platform {

// The length of the UTF-8 sequence `text` begins with (`text` not empty), 1 to 4, when its
// bytes are well formed as far as `text` goes (the length may be more than `text` holds); 0 when
// they begin no character.
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace orvanel::platform
