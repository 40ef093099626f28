// Generated dissimilarity matrices for the differential tests.
#include "matrices.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "support/same_bits.h"

namespace orvanel::engine_test {

// A value outside the enum gives "?".
std::string to_string(Values values) {
  switch (values) {
    case Values::distinct:
      return "distinct";
    case Values::ties:
      return "ties";
    case Values::negative:
      return "negative";
    case Values::nans:
      return "nans";
    case Values::all_nan:
      return "all_nan";
  }
  return "?";
}

stats::SquareMatrix generate_matrix(std::int32_t n, Values values, std::uint32_t seed) {
  // Raw generator output only: distributions differ between standard libraries.
  std::mt19937 generator(seed);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  // `pick(k)` gives 0 .. k − 1, for example `pick(5)` gives 0 to 4.
  const auto pick = [&](std::uint32_t choices) {
    return static_cast<std::uint32_t>(generator() % choices);
  };
  const auto value = [&]() -> float {
    switch (values) {
      case Values::distinct:
        // A 32-bit draw shifted right by 8 is below 2^24, so it converts to float exactly.
        // Dividing by 65536 gives [0, 256), and the added 0.001 keeps every value above zero.
        return static_cast<float>(generator() >> 8) / 65536.0f + 0.001f;
      case Values::ties:
        // This gives only 0, 0.25, 0.5, 0.75 and 1.
        return static_cast<float>(pick(5)) * 0.25f;
      case Values::negative: {
        const float table[] = {-3.5f, -1.0f, -0.0f, 0.0f, 0.75f, 2.0f, -1e-30f, 1e30f};
        // One draw in three takes a table entry, and -0.0 and 0.0 there compare equal. Otherwise
        // the value is an integer from -1000 to 1000.
        return pick(3) == 0 ? table[pick(8)] : static_cast<float>(pick(2001)) - 1000.0f;
      }
      case Values::nans: {
        // NaN, +infinity and -infinity each come one time in 20. The rest are integers 0 to 6.
        const std::uint32_t k = pick(20);
        if (k == 0) return nan;
        if (k == 1) return infinity;
        if (k == 2) return -infinity;
        return static_cast<float>(pick(7));
      }
      case Values::all_nan:
        return nan;
    }
    return 0.0f;
  };
  stats::SquareMatrix matrix(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      // Only the upper triangle gets values of the chosen kind. The diagonal and lower triangle
      // take integers -500 .. 499 from the same generator, interleaved row by row, so the fill
      // order fixes every value.
      matrix(i, j) = i < j ? value() : static_cast<float>(generator() % 1000) - 500.0f;
    }
  }
  return matrix;
}

// Each matrix's storage is viewed as `dimension()` squared floats, and the two spans go to the
// span version of `same_bits`.
bool same_bits(const stats::SquareMatrix& a, const stats::SquareMatrix& b) {
  const auto elements = [](const stats::SquareMatrix& matrix) {
    const auto side = static_cast<std::size_t>(matrix.dimension());
    return std::span<const float>(matrix.data(), side * side);
  };
  return test_support::same_bits(elements(a), elements(b));
}

// The mid-ranks made the straightforward way: sorted, each run of equal values occupies the
// positions s + 1 .. e and gets their mean, (s + 1 + e) / 2, rounded once to single precision;
// a NaN ranks 0.5.
stats::SquareMatrix mid_ranks_by_sorting(const stats::SquareMatrix& dissimilarities,
                                         std::int32_t n) {
  // Each pair keeps its coordinates so its rank can be written back to both (i, j) and (j, i)
  // after sorting.
  struct Pair {
    float value;
    std::int32_t i;
    std::int32_t j;
  };
  std::vector<Pair> pairs;
  stats::SquareMatrix ranks(n);
  for (std::int32_t i = 1; i <= n; ++i) {
    ranks(i, i) = -1.0f;
    for (std::int32_t j = i + 1; j <= n; ++j) {
      const float value = dissimilarities(i, j);
      // NaN pairs stay out of the sort, so they take none of the positions that the other values
      // are ranked by.
      if (std::isnan(value)) {
        ranks(i, j) = ranks(j, i) = 0.5f;
      } else {
        pairs.push_back({value, i, j});
      }
    }
  }
  // The comparison uses the value only, so -0.0 and 0.0 fall into one run. Order inside a run does
  // not matter because every member gets the same rank.
  std::sort(pairs.begin(), pairs.end(),
            [](const Pair& a, const Pair& b) { return a.value < b.value; });
  for (std::size_t start = 0; start < pairs.size();) {
    std::size_t end = start;
    while (end < pairs.size() && pairs[end].value == pairs[start].value) ++end;
    // Zero-based positions start .. end − 1 are one-based start + 1 .. end. For a run at start 4
    // and end 7, (4 + 1 + 7) / 2 = 6. The mean is computed in double and rounded to float once.
    const auto rank =
        static_cast<float>((static_cast<double>(start) + 1.0 + static_cast<double>(end)) / 2.0);
    for (std::size_t k = start; k < end; ++k) {
      ranks(pairs[k].i, pairs[k].j) = ranks(pairs[k].j, pairs[k].i) = rank;
    }
    start = end;
  }
  return ranks;
}

}  // namespace orvanel::engine_test
