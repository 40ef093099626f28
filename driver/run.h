// The run: parameters, loading, ranking, the split-point scan and the summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stats/random_source.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// The value of ORVANEL_SEED: an optional sign and decimal digits within the 32-bit range.
std::optional<std::int32_t> parse_seed(std::string_view text);

// Seeds the random source with the given seed (--seed), else from ORVANEL_SEED when it is set,
// otherwise from the whole seconds of a steady clock, and discards one draw. Fails when
// ORVANEL_SEED is not a 32-bit whole number.
std::optional<textio::Failure> seed_random(stats::RandomSource& random,
                                           std::optional<std::int32_t> given = std::nullopt);

// Runs the whole program and ends the process with status 0; with --matrix, 1 after an error
// line and 2 after a bad command line.
[[noreturn]] void run(int argc, const char* const* argv);

}  // namespace orvanel::driver
