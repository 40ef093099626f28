// The number of threads a run is asked for.
#include "driver/thread_count.h"

#include <algorithm>
#include <cstdlib>

#include "platform/resources.h"

namespace orvanel::driver {

// Takes only 1 to 4 ASCII digits, with no sign or spaces, so the value cannot overflow; leading
// zeros pass, so "0007" gives 7. The result must lie in 1 .. kMaxThreads.
std::optional<std::int32_t> parse_thread_count(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMaxThreads) return std::nullopt;
  return value;
}

std::int32_t default_thread_count() {
  // A missing or invalid ORVANEL_THREADS falls back to the usable cores, clamped to 1 ..
  // kMaxThreads.
  if (const char* text = std::getenv("ORVANEL_THREADS")) {
    if (const std::optional<std::int32_t> threads = parse_thread_count(text)) return *threads;
  }
  return std::clamp(platform::usable_cores(), 1, kMaxThreads);
}

std::int32_t thread_count(std::int32_t requested) {
  // A positive request is used as given, without the kMaxThreads limit; 0 or less means the
  // default.
  return requested > 0 ? requested : default_thread_count();
}

}  // namespace orvanel::driver
