// The one rule that names the split with the largest R, wherever a run shows it: the table's
// summary, the chart and the zone search's best split.
#pragma once

#include <cmath>
#include <optional>

namespace orvanel::stats {

// Whether a split of R `candidate`, coming after those already seen, becomes the one with the
// largest R, `best` being the largest so far (none yet when empty): the first among equal
// maxima stays, and a NaN R never counts.
inline bool takes_largest_r(double candidate, std::optional<double> best) {
  return !std::isnan(candidate) && (!best || candidate > *best);
}

}  // namespace orvanel::stats
