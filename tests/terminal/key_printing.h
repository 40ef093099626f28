// Keys as GoogleTest prints them in a failure.
#pragma once

#include <ostream>

#include "platform/key_decoder.h"

namespace orvanel::platform {

inline void PrintTo(const Key& key, std::ostream* out) {
  *out << "key " << static_cast<int>(key.kind) << " byte " << static_cast<int>(key.character);
}

}  // namespace orvanel::platform
