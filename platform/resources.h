// What the machine lets this process use: the memory it can still obtain and the cores it may
// run on at once.
#pragma once

#include <cstdint>

namespace orvanel::platform {

// Bytes of memory the process can still obtain: what the machine has available now, within the
// process's limits on address space and data and the memory limits of its control groups (on
// Windows: within the commit limit, the address space and the memory limits of its job object).
// The system may promise memory it does not have and end the process when it is touched
// instead of refusing it, so a large need is checked against this first.
std::uint64_t obtainable_memory();

// How many threads of this process can run at the same time: the processors its affinity
// mask allows, at most its control groups' CPU quota (rounded up); at least 1.
std::int32_t usable_cores();

}  // namespace orvanel::platform
