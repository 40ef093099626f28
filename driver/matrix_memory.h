// The memory of a run's matrices: what a dimension needs, and the line when it cannot be had.
#pragma once

#include <cstdint>

#include "stats/square_matrix.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// Bytes per matrix element (n*n of them) that a default run needs at its peak.
inline constexpr std::uint64_t kScanBytesPerElement = 12;

// Bytes the run may hold for a dimension, `bytes_per_element` for each of the n*n elements:
// by default three n-by-n single-precision matrices' worth, the loaded matrix and the ranks,
// and as much again as room for the scan's vectors on every thread and for the rest of the
// process. Saturates.
std::uint64_t run_memory_need(std::int32_t n,
                              std::uint64_t bytes_per_element = kScanBytesPerElement);

// A zero-filled n-by-n matrix, or the memory failure when its memory cannot be had.
textio::Outcome<stats::SquareMatrix> create_matrix(std::int32_t n);

// The line that ends a run whose matrices do not fit in memory.
textio::Failure no_memory(std::int32_t n);

}  // namespace orvanel::driver
