// The number of threads a run is asked for: the rule that ORVANEL_THREADS and --threads share,
// and the count a run takes when neither is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanel::driver {

// The most threads a run takes.
inline constexpr std::int32_t kMaxThreads = 1024;

// A whole number from 1 to 1024 (decimal digits only). Anything else is not a thread count:
// ORVANEL_THREADS is then ignored, --threads refused.
std::optional<std::int32_t> parse_thread_count(std::string_view text);

// ORVANEL_THREADS when set to a valid count, otherwise the number of cores the process may
// use (its affinity mask and its control groups' CPU quota), at most 1024.
std::int32_t default_thread_count();

// The threads a run takes: `requested` (--threads) when above 0, else the default count.
std::int32_t thread_count(std::int32_t requested);

}  // namespace orvanel::driver
