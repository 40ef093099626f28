// Allocation functions that fail on purpose, and the threads of the process from /proc.
#include "failing_allocations.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

namespace {

// The three flags are atomics because any thread can allocate. Since a count plus one is at least
// 1, a `fail_at` of 0 never matches, so no allocation fails.
std::atomic<bool> armed = false;
std::atomic<std::int64_t> allocations = 0;
std::atomic<std::int64_t> fail_at = 0;

void* allocate(std::size_t size) {
  // Counting happens only while armed. `fetch_add` returns the count before this call, so adding 1
  // numbers allocations from 1: with `fail_at` 3, the third counted allocation throws.
  if (armed && allocations.fetch_add(1) + 1 == fail_at) throw std::bad_alloc();
  // A zero-byte request asks `malloc` for 1 byte, because `operator new` must return a non-null
  // pointer even for size 0.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

// These global replacements send every `new` and `delete` in the linked program through `allocate`
// and `malloc`/`free`.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace orvanel::engine_test {

void fail_allocation(std::int64_t failing) {
  // The count and target are set before arming, so counting restarts at 1 against the new target.
  allocations = 0;
  fail_at = failing;
  armed = true;
}

std::int64_t stop_failing() {
  armed = false;
  return allocations;
}

std::size_t running_threads() {
  std::size_t count = 0;
  // On Linux each entry under /proc/self/task is one thread of this process.
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

std::size_t threads_after_join(std::size_t expected) {
  std::size_t count = running_threads();
  // At most 500 tries 10 ms apart, about 5 seconds. The last count is returned even if it never
  // reached `expected`.
  for (int attempt = 0; attempt < 500 && count != expected; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = running_threads();
  }
  return count;
}

}  // namespace orvanel::engine_test
