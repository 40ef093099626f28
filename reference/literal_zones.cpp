// Every split of an order by visiting every pair.
#include "reference/literal_zones.h"

namespace orvanel::reference {

std::vector<double> split_rs(const stats::SquareMatrix& ranks, std::span<const std::int32_t> order,
                             std::int32_t smallest, std::int32_t largest) {
  const auto m = static_cast<std::int32_t>(order.size());
  // M, the segment's pair count, because R divides by M / 2; ranks are read one-based from the
  // 0-based objects.
  const double pairs = static_cast<double>(m) * (m - 1) / 2.0;
  std::vector<double> rs;
  for (std::int32_t k = smallest; k <= largest; ++k) {
    double between = 0.0;
    double within = 0.0;
    double between_count = 0.0;
    double within_count = 0.0;
    for (std::int32_t p = 0; p < m; ++p) {
      for (std::int32_t q = p + 1; q < m; ++q) {
        const double rank =
            ranks(order[static_cast<std::size_t>(p)] + 1, order[static_cast<std::size_t>(q)] + 1);
        // A pair is between only when its earlier position is among the first k and its later one
        // is not; for m = 4 and k = 1, the three pairs with position 0 are between.
        if (p < k && q >= k) {
          between += rank;
          between_count += 1.0;
        } else {
          within += rank;
          within_count += 1.0;
        }
      }
    }
    // For k = 0 or k = m there is no between pair, and 0.0 / 0.0 makes R NaN.
    rs.push_back((between / between_count - within / within_count) / (pairs / 2.0));
  }
  return rs;
}

}  // namespace orvanel::reference
