// The relabelling of objects on a label vector.
#include "stats/relabelling.h"

#include <utility>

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

}  // namespace orvanel::stats
