// The straightforward group design, R statistic and relabelling.
#include "reference/literal_statistic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "stats/relabelling.h"

namespace orvanel::reference {

void build_design(SquareMatrix& design, std::int32_t n, std::span<const std::int32_t> group_sizes) {
  // Every pair starts as within, and the loop below rewrites only pairs whose objects lie in
  // different groups.
  for (std::int32_t i = 2; i <= n; ++i) {
    for (std::int32_t j = 1; j < i; ++j) design(i, j) = 1.0f;
  }
  // 64-bit bounds: sizes come unchecked from a parameter file and may be extreme.
  std::int64_t start = 1;
  // The last size is never read: every object from the end of the next-to-last group on counts as
  // one group.
  for (std::size_t g = 0; g + 1 < group_sizes.size(); ++g) {
    const std::int64_t end = start + group_sizes[g];  // first object after group g
    const std::int64_t first_j = std::max<std::int64_t>(start, 1);
    const std::int64_t last_j = std::min<std::int64_t>(end - 1, n);
    const std::int64_t first_i = std::max<std::int64_t>(end, 1);
    // Each object j of group g is paired with every later object i; for n = 5 and sizes {3, 2},
    // rows 4 and 5 of columns 1 to 3 become -1.0.
    for (std::int64_t j = first_j; j <= last_j; ++j) {
      for (std::int64_t i = first_i; i <= n; ++i) {
        design(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)) = -1.0f;
      }
    }
    start = end;
  }
}

float r_statistic(const SquareMatrix& ranks, const SquareMatrix& design, std::int32_t n, float& mrb,
                  float& mrw) {
  float between_sum = 0.0f;
  float within_sum = 0.0f;
  std::int64_t between_count = 0;
  std::int64_t within_count = 0;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      const float v = ranks(i, j);
      // Only an exact 1.0 counts as within; any other marking, -1.0 included, counts as between.
      if (design(j, i) == 1.0f) {
        within_sum = within_sum + v;
        ++within_count;
      } else {
        between_sum = between_sum + v;
        ++between_count;
      }
    }
  }
  // In double precision, which for these sums gives what extended precision gives (see the
  // header). A class without pairs has no mean.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  mrb = between_count == 0 ? nan
                           : static_cast<float>(static_cast<double>(between_sum) /
                                                static_cast<double>(between_count));
  mrw =
      within_count == 0
          ? nan
          : static_cast<float>(static_cast<double>(within_sum) / static_cast<double>(within_count));
  if (std::isnan(mrb) || std::isnan(mrw)) return nan;
  // n(n-1)/4 is half the pair count; for n = 4 it is 3, so mrb 4.5 and mrw 1.5 give R = 1.
  const double half_pairs = static_cast<double>(n) * (n - 1) / 4;
  return static_cast<float>((static_cast<double>(mrb) - static_cast<double>(mrw)) / half_pairs);
}

void permute_objects(SquareMatrix& ranks, std::int32_t n, RandomSource& random) {
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t j = 1; j <= n; ++j) {
      const std::int32_t d = stats::draw_object(random, n);
      // A draw equal to j still counts as one of the 2n draws.
      if (d == j) continue;
      for (std::int32_t k = 1; k <= n; ++k) {
        // The crossing elements stay in place: (j, j) and (d, d) are equal because the diagonal is
        // constant, and (j, d) and (d, j) hold the same pair either way.
        if (k == j || k == d) continue;
        std::swap(ranks(k, j), ranks(k, d));
        std::swap(ranks(j, k), ranks(d, k));
      }
    }
  }
}

}  // namespace orvanel::reference
