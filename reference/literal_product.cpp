// The product's ranking and scan bound to the straightforward algorithms, linked in place of
// the engine to build the whole program as the reference for byte-for-byte comparisons.
#include "driver/split_scan.h"
#include "reference/literal_ranking.h"
#include "reference/literal_scan.h"
#include "stats/rank_transform.h"

namespace orvanel::stats {

void rank_transform(const SquareMatrix& dissimilarities, SquareMatrix& ranks, std::int32_t n) {
  reference::rank_transform(dissimilarities, ranks, n);
}

// A segment, copied out of the matrix and ranked on its own.
void rank_segment(const SquareMatrix& dissimilarities, std::int32_t first, std::int32_t last,
                  SquareMatrix& ranks) {
  const std::int32_t m = last - first + 1;
  SquareMatrix values(m);
  for (std::int32_t i = 1; i <= m; ++i) {
    for (std::int32_t j = 1; j <= m; ++j) {
      values(i, j) = dissimilarities(first - 1 + i, first - 1 + j);
    }
  }
  reference::rank_transform(values, ranks, m);
}

}  // namespace orvanel::stats

namespace orvanel::driver {

// The literal scan keeps its design and its working ranks in two more matrices, as it did in
// the product. The program gives no progress report.
ScanStatus scan_splits(const stats::SquareMatrix& ranks, const RunParameters& parameters,
                       stats::RandomSource& random,
                       const std::function<void(const SplitResult&)>& on_split, const ScanSettings&,
                       const ProgressReport&) {
  stats::SquareMatrix design(ranks.dimension());
  stats::SquareMatrix working(ranks.dimension());
  reference::scan_splits(design, working, ranks, parameters, random, on_split);
  return ScanStatus::complete;
}

}  // namespace orvanel::driver
