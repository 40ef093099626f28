// The seed of a run's random source: --seed, ORVANEL_SEED, or the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "stats/random_source.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// The value of ORVANEL_SEED: an optional sign and decimal digits within the 32-bit range.
std::optional<std::int32_t> parse_seed(std::string_view text);

// Seeds the random source with `seed` and discards one draw: the scan's first draw follows.
void start_random(stats::RandomSource& random, std::int32_t seed);

// Seeds the random source with the given seed (--seed), else from ORVANEL_SEED when it is set,
// otherwise from the whole seconds of a steady clock, as start_random does. Fails when
// ORVANEL_SEED is not a 32-bit whole number.
std::optional<textio::Failure> seed_random(stats::RandomSource& random,
                                           std::optional<std::int32_t> given = std::nullopt);

}  // namespace orvanel::driver
