// The seed of a run's random source: --seed, ORVANEL_SEED, or the clock.
#include "driver/seed.h"

#include <chrono>
#include <cstdlib>
#include <limits>

namespace orvanel::driver {

std::optional<std::int32_t> parse_seed(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // -2^31 has no positive twin.
  const std::int64_t largest =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
  std::int64_t magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > largest) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

void start_random(stats::RandomSource& random, std::int32_t seed) {
  random.reseed(seed);
  random.draw();
}

std::optional<textio::Failure> seed_random(stats::RandomSource& random,
                                           std::optional<std::int32_t> given) {
  std::int32_t seed = 0;
  if (given) {
    seed = *given;
  } else if (const char* text = std::getenv("ORVANEL_SEED")) {
    const std::optional<std::int32_t> parsed = parse_seed(text);
    if (!parsed) return textio::Failure{"Error: ORVANEL_SEED is not a whole number"};
    seed = *parsed;
  } else {
    // Whole seconds, truncated, of the steady clock: CLOCK_MONOTONIC on Linux, the performance
    // counter on Windows.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    seed = static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  }
  start_random(random, seed);
  return std::nullopt;
}

}  // namespace orvanel::driver
