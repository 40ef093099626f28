// The zone search: the ranks of each part, and the permutations of each test on threads.
#include "driver/zone_search.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/matrix_memory.h"

namespace orvanel::driver {
namespace {

// The tally of the permutations 0..P-1 of one segment, cut into one contiguous range per
// thread. Tallies are counts, so their sum does not depend on the cut. Memory that cannot be
// had in any thread throws std::bad_alloc here, once every thread has ended.
std::vector<std::int64_t> tally_on_threads(const stats::SegmentSweep& sweep,
                                           const stats::Observed& observed, std::uint64_t key,
                                           std::int64_t permutations, std::int32_t threads) {
  const std::int64_t parts =
      std::clamp<std::int64_t>(threads, 1, std::max<std::int64_t>(permutations, 1));
  std::vector<std::vector<std::int64_t>> tallies(static_cast<std::size_t>(parts));
  std::atomic<bool> out_of_memory = false;
  const auto run_part = [&](std::int64_t part) {
    try {
      tallies[static_cast<std::size_t>(part)] = stats::tally_null(
          sweep, observed, key, permutations * part / parts, permutations * (part + 1) / parts);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<std::size_t>(parts - 1));
    std::int64_t part = 1;
    for (; part < parts; ++part) {
      try {
        workers.emplace_back(run_part, part);
      } catch (const std::system_error&) {
        break;  // no more threads to be had: this thread runs the rest
      }
    }
    for (std::int64_t rest = part; rest < parts; ++rest) run_part(rest);
    run_part(0);
  }
  if (out_of_memory) throw std::bad_alloc();
  std::vector<std::int64_t> tally(observed.sorted_statistics.size() + 1, 0);
  for (const std::vector<std::int64_t>& part_tally : tallies) {
    for (std::size_t c = 0; c < tally.size(); ++c) tally[c] += part_tally[c];
  }
  return tally;
}

}  // namespace

std::vector<float> table_rs(std::span<const SplitResult> splits, std::int32_t smallest_split,
                            std::int32_t count) {
  std::vector<float> rs;
  for (const SplitResult& split : splits) {
    if (split.n1 < smallest_split || split.n1 >= smallest_split + count) continue;
    if (split.n1 - smallest_split != static_cast<std::int32_t>(rs.size())) return {};
    rs.push_back(split.r);
  }
  if (rs.size() != static_cast<std::size_t>(count)) return {};
  return rs;
}

textio::Outcome<stats::ZoneSearch> search_zones(
    const stats::SquareMatrix& dissimilarities, const stats::SquareMatrix& ranks,
    std::span<const SplitResult> splits, const RunParameters& parameters, double alpha,
    stats::ZoneStatistic statistic, std::uint64_t run_key, const ZoneSearchSettings& settings,
    const stats::SegmentTest* whole_test) {
  const std::int32_t n = parameters.n;
  const stats::ZoneMinima minima{parameters.min_n1, parameters.min_n2};
  std::int32_t dimension = n;  // of the segment being tested, for the memory line
  const auto test = [&](std::int32_t first, std::int32_t last) {
    dimension = last - first + 1;
    const bool whole = first == 1 && last == n;
    if (whole && whole_test != nullptr) return *whole_test;
    // The whole sequence is ranked already; a part is ranked on its own, and the
    // dissimilarities are copied whole (the loaded matrix holds only its upper triangle), once
    // they are known to fit: the system may promise memory it does not have and end the process
    // when it is touched.
    const bool ranked = statistic == stats::ZoneStatistic::rank;
    std::optional<stats::SquareMatrix> own_values;
    if (!whole || !ranked) {
      const auto side = static_cast<std::uint64_t>(dimension);
      if (side * side * sizeof(float) > settings.obtainable_memory()) throw std::bad_alloc();
      own_values = ranked ? stats::segment_ranks(dissimilarities, first, last)
                          : stats::segment_values(dissimilarities, first, last);
    }
    const stats::SegmentSweep sweep(own_values ? *own_values : ranks, minima, statistic);
    const stats::Observed observed = stats::observe(
        sweep, whole && ranked ? table_rs(splits, sweep.smallest_split(), sweep.split_count())
                               : std::vector<float>{});
    const std::vector<std::int64_t> tally =
        tally_on_threads(sweep, observed, stats::segment_key(run_key, first, last),
                         parameters.permutations, settings.threads);
    return stats::segment_test(first, last, sweep.smallest_split(), observed, tally,
                               parameters.permutations);
  };
  try {
    return stats::find_zones(n, minima, alpha, test);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return no_memory(dimension);
}

std::vector<textio::SplitValues> split_values(std::span<const SplitResult> splits,
                                              const stats::ZoneSearch* search, std::int32_t n) {
  const stats::SegmentTest* whole = nullptr;
  if (search != nullptr && !search->tests.empty() && search->tests.front().first == 1 &&
      search->tests.front().last == n) {
    whole = &search->tests.front();
  }
  std::vector<textio::SplitValues> values;
  for (const SplitResult& split : splits) {
    textio::SplitValues value{split.n1, split.n2, split.r, split.p};
    if (whole != nullptr) {
      const std::int64_t k = static_cast<std::int64_t>(split.n1) - whole->smallest_split;
      if (k >= 0 && k < static_cast<std::int64_t>(whole->split_p.size())) {
        value.p_scan = whole->split_p[static_cast<std::size_t>(k)];
        value.statistic = whole->split_statistics[static_cast<std::size_t>(k)];
      }
    }
    values.push_back(value);
  }
  return values;
}

}  // namespace orvanel::driver
