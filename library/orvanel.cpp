// The library's split scan: the run flow of the program from a matrix in memory, without the
// screen and the files.
#include "library/orvanel.h"

#include <cmath>
#include <limits>

#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "driver/seed.h"
#include "driver/split_scan.h"
#include "driver/thread_count.h"
#include "driver/zone_search.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/largest_r.h"
#include "stats/rank_transform.h"

namespace orvanel {
namespace {

constexpr std::int32_t kMaxThreads = 1024;

Error value_error(std::string message) { return {Error::Kind::value, std::move(message)}; }

Error size_error() {
  return value_error("Error: total number of objects does not match matrix size");
}

// The first option asked for that this build cannot serve, by the program's name for it.
std::optional<Error> unavailable(const Options& options) {
  const char* name = options.shared_permutations  ? "--shared-permutations"
                     : !options.distance.empty()  ? "--distance"
                     : !options.transform.empty() ? "--transform"
                     : options.binary             ? "--binary"
                                                  : nullptr;
  if (name == nullptr) return std::nullopt;
  return Error{Error::Kind::unavailable,
               std::string("Error: ") + name + " is not available in this build"};
}

std::optional<Error> check_options(const Options& options) {
  if (std::optional<Error> error = unavailable(options)) return error;
  if (options.permutations < 0) {
    return value_error("Error: the number of permutations must be 0 or more");
  }
  if (options.threads < 0 || options.threads > kMaxThreads) {
    return value_error("Error: the number of threads must be from 1 to 1024");
  }
  if (!(options.alpha > 0.0 && options.alpha < 1.0)) {
    return value_error("Error: alpha needs a number between 0 and 1");
  }
  return std::nullopt;
}

// The number of values the layout holds for n objects, or nothing beyond any size.
std::optional<std::uint64_t> value_count(Matrix::Layout layout, std::int64_t n) {
  if (n < 1 || n > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  const auto side = static_cast<std::uint64_t>(n);
  return layout == Matrix::Layout::square ? side * side : side * (side - 1) / 2;
}

// Copies the upper triangle of `values` into `matrix`, in single precision. Fails at the first
// value that is no finite number there; warns when a square matrix is not symmetric.
template <typename T>
std::optional<Error> copy_values(std::span<const T> values, Matrix::Layout layout,
                                 stats::SquareMatrix& matrix, std::vector<std::string>& warnings) {
  const std::int32_t n = matrix.dimension();
  const auto side = static_cast<std::size_t>(n);
  bool symmetric = true;
  std::size_t next = 0;  // the condensed layout's position
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      const auto row = static_cast<std::size_t>(i - 1);
      const auto column = static_cast<std::size_t>(j - 1);
      const T value =
          layout == Matrix::Layout::square ? values[row * side + column] : values[next++];
      const auto single = static_cast<float>(value);
      if (!std::isfinite(single)) {
        return value_error("Error: the matrix has a value that is not a number at row " +
                           std::to_string(i) + ", column " + std::to_string(j));
      }
      if (layout == Matrix::Layout::square && values[column * side + row] != value) {
        symmetric = false;
      }
      matrix(i, j) = single;
      matrix(j, i) = single;
    }
  }
  if (!symmetric)
    warnings.push_back("Warning: the matrix is not symmetric; its upper triangle was read");
  return std::nullopt;
}

Split split_of(const driver::SplitResult& split, double p_scan) {
  return {split.n1, split.n2,   split.mrb,           split.mrw,
          split.r,  split.hits, split.p.to_double(), split.p.to_float(),
          p_scan};
}

// The zone search after the scan, into `result`.
std::optional<Error> search_zones(const stats::SquareMatrix& dissimilarities,
                                  const stats::SquareMatrix& ranks,
                                  const std::vector<driver::SplitResult>& splits,
                                  const driver::RunParameters& parameters, const Options& options,
                                  std::uint64_t zones_key, std::int32_t threads, Result& result) {
  textio::Outcome<stats::ZoneSearch> searched = driver::search_zones(
      dissimilarities, ranks, splits, parameters, options.alpha, zones_key, {.threads = threads});
  if (!searched.ok()) return Error{Error::Kind::memory, searched.failure().message};
  const stats::ZoneSearch& search = searched.value();
  const std::vector<textio::SplitValues> values =
      driver::split_values(splits, &search, parameters.n);
  for (std::size_t k = 0; k < splits.size(); ++k) result.splits[k].p_scan = values[k].p_scan;
  for (const stats::SegmentTest& test : search.tests) {
    result.zone_tests.push_back({test.first, test.last, test.after, test.r, test.p, test.accepted});
  }
  for (const stats::Zone& zone : search.zones) result.zones.push_back({zone.first, zone.last});
  return std::nullopt;
}

}  // namespace

std::variant<Result, Error> split_scan(const Matrix& matrix, const Options& options,
                                       const ProgressCallback& progress) {
  platform::use_computation_rules();
  if (std::optional<Error> error = check_options(options)) return *error;
  const std::optional<std::uint64_t> count = value_count(matrix.layout, matrix.n);
  const std::size_t given = std::visit([](auto values) { return values.size(); }, matrix.values);
  if (!count || *count != given) return size_error();
  const auto n = static_cast<std::int32_t>(matrix.n);
  if (!matrix.labels.empty() && matrix.labels.size() != static_cast<std::size_t>(n)) {
    return size_error();
  }
  const driver::RunParameters parameters{"", n, options.min_n1, options.min_n2,
                                         options.permutations};
  if (!driver::group_sizes_in_range(parameters)) {
    return value_error("Error: minimum group sizes out of range");
  }
  const Error no_memory{Error::Kind::memory, driver::no_memory(n).message};
  if (driver::run_memory_need(n) > platform::obtainable_memory()) return no_memory;
  textio::Outcome<stats::SquareMatrix> dissimilarities = driver::create_matrix(n);
  if (!dissimilarities.ok()) return no_memory;
  Result result;
  result.seed = options.seed;
  if (std::optional<Error> error = std::visit(
          [&](auto values) {
            return copy_values(values, matrix.layout, dissimilarities.value(), result.warnings);
          },
          matrix.values)) {
    return *error;
  }
  textio::Outcome<stats::SquareMatrix> ranks = driver::create_matrix(n);
  if (!ranks.ok()) return no_memory;
  stats::rank_transform(dissimilarities.value(), ranks.value(), n);

  stats::RandomSource random;
  driver::start_random(random, options.seed);
  const std::uint64_t zones_key = random.state();
  const std::int32_t threads =
      options.threads > 0 ? options.threads : driver::default_thread_count();
  std::vector<driver::SplitResult> splits;
  driver::ProgressReport report;
  if (progress) {
    report = [&](const driver::ScanProgress& done) {
      return progress({done.splits_done, done.splits, done.work_share});
    };
  }
  const driver::ScanStatus scanned = driver::scan_splits(
      ranks.value(), parameters, random,
      [&](const driver::SplitResult& split) {
        splits.push_back(split);
        result.splits.push_back(split_of(split, std::numeric_limits<double>::quiet_NaN()));
        if (stats::takes_largest_r(
                split.r, result.best ? std::optional<double>(result.splits[*result.best].r)
                                     : std::nullopt)) {
          result.best = result.splits.size() - 1;
        }
      },
      {threads, 0}, report);
  if (scanned == driver::ScanStatus::out_of_memory) return no_memory;
  if (scanned == driver::ScanStatus::cancelled) {
    return Error{Error::Kind::cancelled, "Error: the run was cancelled"};
  }
  if (options.zones) {
    if (std::optional<Error> error =
            search_zones(dissimilarities.value(), ranks.value(), splits, parameters, options,
                         zones_key, threads, result)) {
      return *error;
    }
  }
  return result;
}

}  // namespace orvanel
