// The relabelling of objects on a label vector.
#include "stats/relabelling.h"

#include <numeric>
#include <utility>

#include "stats/stream_random.h"

namespace orvanel::stats {

void permute_labels(std::span<std::int32_t> labels, RandomSource& random) {
  const auto n = static_cast<std::int32_t>(labels.size());
  // A local generator stays in a register: a label store might alias its state otherwise.
  RandomSource local = random;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t j = 0; j < n; ++j) {
      const std::int32_t d = draw_object(local, n) - 1;
      std::swap(labels[static_cast<std::size_t>(j)], labels[static_cast<std::size_t>(d)]);
    }
  }
  random = local;
}

std::uint64_t split_key(std::uint64_t run_key, std::int64_t n1) {
  return child_key(child_key(run_key, 0), static_cast<std::uint64_t>(n1));
}

Relabelling::Relabelling(std::int32_t n, RandomSource split_start, std::uint64_t key)
    : shuffles_(n > kExchangedObjects), random_(split_start), key_(key) {}

void Relabelling::next(std::span<std::int32_t> labels) {
  if (!shuffles_) {
    permute_labels(labels, random_);
    return;
  }
  StreamRandom random(child_key(key_, index_++));
  std::iota(labels.begin(), labels.end(), 0);
  shuffle(labels, random);
}

void Relabelling::skip(std::span<std::int32_t> labels, std::int64_t count) {
  if (shuffles_ && count > 0) {
    // A shuffle does not depend on those before it: only the last is made.
    index_ += static_cast<std::uint64_t>(count - 1);
    next(labels);
    return;
  }
  for (std::int64_t k = 0; k < count; ++k) next(labels);
}

}  // namespace orvanel::stats
