// Dissimilarities computed from a table of samples by variables held in memory.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/floating_point.h"
#include "stats/species_distance.h"
#include "stats/square_matrix.h"
#include "textio/outcome.h"

namespace orvanel::driver {

// How the dissimilarities of a table's rows are computed: --distance, --transform, --binary.
struct TableMethod {
  stats::DistanceMethod method = stats::DistanceMethod::bray;
  stats::TableTransform transform = stats::TableTransform::none;
  bool binary = false;
};

// A pair of rows (0-based, row > other) whose dissimilarity is undefined.
struct UndefinedPair {
  std::int32_t row;
  std::int32_t other;
  bool operator<(const UndefinedPair& that) const {
    return row != that.row ? row < that.row : other < that.other;
  }
};

// Every pair's dissimilarity, computed once, into both halves of the n-by-n matrix (the diagonal
// is left as it is), on `threads` threads; the same values for any number of them. The first
// undefined pair in row order, if any.
std::optional<UndefinedPair> fill_dissimilarities(const stats::SpeciesDistances& distances,
                                                  stats::SquareMatrix& matrix,
                                                  std::int32_t threads);

// The table made ready for the method, or the line that ends the run for a negative value the
// transform or method cannot take or rows of zeros the method has no value for.
textio::Outcome<stats::SpeciesDistances> prepare_distances(stats::SpeciesTable table,
                                                           const TableMethod& method);

// Every pair's dissimilarity into `matrix` (n by n) as fill_dissimilarities computes it, or the
// line that ends the run for the first pair whose dissimilarity is undefined.
std::optional<textio::Failure> compute_dissimilarities(const stats::SpeciesDistances& distances,
                                                       const TableMethod& method,
                                                       stats::SquareMatrix& matrix,
                                                       std::int32_t threads);

// The line shown before the table of splits that names the method, the transform and the
// table's size.
std::string dissimilarities_notice(const TableMethod& method, std::int32_t rows,
                                   std::int32_t columns);

// Runs work(unit) for units 0 .. count - 1 on `threads` threads, each unit once, the units
// taken from the last down (the triangle's largest first). Memory that runs out in any thread
// throws std::bad_alloc here, once every thread has ended.
template <typename Work>
void on_threads(std::int32_t count, std::int32_t threads, const Work& work) {
  std::atomic<std::int32_t> next{count};
  std::atomic<bool> out_of_memory = false;
  const auto run = [&] {
    platform::use_computation_rules();
    try {
      for (std::int32_t unit = --next; unit >= 0 && !out_of_memory; unit = --next) work(unit);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  };
  {
    std::vector<std::jthread> workers;
    try {
      for (std::int32_t t = 1; t < std::min(threads, count); ++t) workers.emplace_back(run);
    } catch (const std::system_error&) {
      // No more threads to be had (a limit of the system): those started and this one do the
      // rest.
    } catch (const std::bad_alloc&) {
    }
    run();
  }
  if (out_of_memory) throw std::bad_alloc();
}

}  // namespace orvanel::driver
