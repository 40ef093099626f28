// Allocations that fail on purpose, and the threads of the process: for the tests that fail
// each allocation of a computation in turn. A program that links this replaces the allocation
// functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvanel::engine_test {

// From now on, allocations are counted from 1 and the one numbered `failing` throws
// std::bad_alloc (none when 0).
void fail_allocation(std::int64_t failing);

// Stops failing and counting; returns the allocations counted.
std::int64_t stop_failing();

// The threads the process has once those joined are gone: a joined thread may still be listed
// for a moment while the system finishes its exit, longer on a busy machine, so the count is
// retried for a while until it is `expected`.
std::size_t threads_after_join(std::size_t expected);

// The threads the process has now.
std::size_t running_threads();

}  // namespace orvanel::engine_test
