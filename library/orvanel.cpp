// The library's split scan: the run flow of the program from a matrix in memory, without the
// screen and the files.
#include "library/orvanel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "driver/matrix_loading.h"
#include "driver/run_parameters.h"
#include "driver/seed.h"
#include "driver/shared_scan.h"
#include "driver/split_scan.h"
#include "driver/table_distances.h"
#include "driver/thread_count.h"
#include "driver/zone_search.h"
#include "platform/floating_point.h"
#include "platform/resources.h"
#include "stats/largest_r.h"
#include "textio/matrix_file.h"

namespace orvanel {
namespace {

// The largest thread count the options may ask for. check_options rejects counts above it and
// below zero, and zero passes on to driver::thread_count like any other count.
constexpr std::int32_t kMaxThreads = 1024;

// Every failure that comes from the options, the sizes or the values is reported with this kind;
// only memory shortage and cancellation use other kinds.
Error value_error(std::string message) { return {Error::Kind::value, std::move(message)}; }

// Uses the message of textio::size_mismatch, so a matrix given in memory with the wrong number of
// values reports the same text as one read from a file.
Error size_error() { return value_error(textio::size_mismatch().message); }

// The table's method from the options, or the error for a name the program does not know, for
// a table without a method or a method without a table.
std::variant<std::optional<driver::TableMethod>, Error> table_method(const Matrix& matrix,
                                                                     const Options& options) {
  // The layout alone decides whether a distance method is required: a table must have one, and any
  // other layout must not.
  const bool table = matrix.layout == Matrix::Layout::table;
  if (options.distance.empty()) {
    if (table) return value_error("Error: a table needs a distance method");
    if (!options.transform.empty() || options.binary) {
      return value_error("Error: transform and binary go with a distance method");
    }
    // An empty optional tells scan to copy the values as dissimilarities through copy_values
    // instead of computing them from a table.
    return std::nullopt;
  }
  if (!table) return value_error("Error: a distance method goes with a table");
  const std::optional<stats::DistanceMethod> method = stats::method_from_name(options.distance);
  if (!method) return value_error("Error: unknown distance method \"" + options.distance + "\"");
  // The transform starts as none, so a table without a transform name never reaches
  // transform_from_name. A name that is given but unknown leaves the optional empty and fails on
  // the next line.
  std::optional<stats::TableTransform> transform = stats::TableTransform::none;
  if (!options.transform.empty()) transform = stats::transform_from_name(options.transform);
  if (!transform) return value_error("Error: unknown transform \"" + options.transform + "\"");
  return driver::TableMethod{*method, *transform, options.binary};
}

// The checks run in a fixed order, and the first failure is returned, so input with several faults
// reports only the earliest.
std::optional<Error> check_options(const Options& options) {
  if (options.permutations < 0) {
    return value_error("Error: the number of permutations must be 0 or more");
  }
  if (options.threads < 0 || options.threads > kMaxThreads) {
    return value_error("Error: the number of threads must be from 1 to 1024");
  }
  // Written as a negated conjunction so that a NaN alpha also fails: both comparisons are false
  // for NaN. For example, alpha 0.05 passes, while 0, 1 and NaN are all rejected.
  if (!(options.alpha > 0.0 && options.alpha < 1.0)) {
    return value_error("Error: alpha needs a number between 0 and 1");
  }
  // An empty name is accepted here and later means rank, as zone_statistic shows.
  if (!options.zones_statistic.empty() && !stats::statistic_from_name(options.zones_statistic)) {
    return value_error("Error: the zones statistic is rank or distance, not \"" +
                       options.zones_statistic + "\"");
  }
  return std::nullopt;
}

// The zones' statistic of checked options: rank unless named.
stats::ZoneStatistic zone_statistic(const Options& options) {
  // Relies on check_options having already rejected unknown names; otherwise an unknown name would
  // quietly fall back to rank here.
  return stats::statistic_from_name(options.zones_statistic).value_or(stats::ZoneStatistic::rank);
}

// The number of values the layout holds for n objects, or nothing beyond any size.
std::optional<std::uint64_t> value_count(const Matrix& matrix) {
  // Both n and the column count are later cast to int32, so each must fit in it, and each must be
  // at least 1.
  constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
  if (matrix.n < 1 || matrix.n > kLargest) return std::nullopt;
  const auto side = static_cast<std::uint64_t>(matrix.n);
  switch (matrix.layout) {
    case Matrix::Layout::square:
      // With side at most 2^31 - 1, side * side stays below 2^62, so it cannot overflow 64 bits.
      // For n = 4 the square layout holds 16 values, the condensed layout 6, and a table 4 *
      // columns.
      return side * side;
    case Matrix::Layout::condensed:
      // One of side and side - 1 is even, so the division is exact. For n = 1 the count is 0.
      return side * (side - 1) / 2;
    case Matrix::Layout::table:
      if (matrix.columns < 1 || matrix.columns > kLargest) return std::nullopt;
      return side * static_cast<std::uint64_t>(matrix.columns);
  }
  // Reached only for a layout value outside the three enumerators.
  return std::nullopt;
}

// The table's values in double precision, or the error at the first that is no finite number.
template <typename T>
std::variant<stats::SpeciesTable, Error> table_of(std::span<const T> values, std::int32_t rows,
                                                  std::int32_t columns) {
  // Every element type is widened to double in one copy before the search, so the finiteness test
  // sees the values exactly as the distance code will.
  stats::SpeciesTable table{rows, columns, std::vector<double>(values.begin(), values.end())};
  const auto bad = std::find_if(table.values.begin(), table.values.end(),
                                [](double value) { return !std::isfinite(value); });
  if (bad == table.values.end()) return table;
  // The flat index is turned into a 1-based row and column. For example, with 3 columns, index 7
  // is row 7 / 3 + 1 = 3 and column 7 % 3 + 1 = 2.
  const auto at = static_cast<std::int64_t>(bad - table.values.begin());
  return value_error("Error: the table has a value that is not a number at row " +
                     std::to_string(at / columns + 1) + ", column " +
                     std::to_string(at % columns + 1));
}

// The dissimilarities of the table's rows into `matrix`, as the program computes them.
std::optional<Error> compute_table(const Matrix& matrix, const driver::TableMethod& method,
                                   std::int32_t threads, stats::SquareMatrix& dissimilarities) {
  // scan has already checked through value_count that both the row count and the column count fit
  // in int32 before this function is called.
  const auto rows = static_cast<std::int32_t>(matrix.n);
  const auto columns = static_cast<std::int32_t>(matrix.columns);
  // The visit instantiates table_of once for each element type that the values' variant can hold.
  std::variant<stats::SpeciesTable, Error> table =
      std::visit([&](auto values) { return table_of(values, rows, columns); }, matrix.values);
  if (const Error* error = std::get_if<Error>(&table)) return *error;
  // The table is moved into prepare_distances, so it is not used after this line. A driver failure
  // keeps its message but is reported with the value kind.
  textio::Outcome<stats::SpeciesDistances> prepared =
      driver::prepare_distances(std::move(std::get<stats::SpeciesTable>(table)), method);
  if (!prepared.ok()) return value_error(prepared.failure().message);
  if (std::optional<textio::Failure> failure =
          driver::compute_dissimilarities(prepared.value(), method, dissimilarities, threads)) {
    return value_error(failure->message);
  }
  return std::nullopt;
}

// Copies the upper triangle of `values` into `matrix`, in single precision. Fails at the first
// value that is no finite number there; warns when a square matrix is not symmetric.
template <typename T>
std::optional<Error> copy_values(std::span<const T> values, Matrix::Layout layout,
                                 stats::SquareMatrix& matrix, std::vector<std::string>& warnings) {
  const std::int32_t n = matrix.dimension();
  const auto side = static_cast<std::size_t>(n);
  bool symmetric = true;
  // Only the condensed layout advances next. Because the loops walk the pairs i < j row by row,
  // the condensed values are read in that order; for n = 3 they are (1,2), (1,3), (2,3).
  std::size_t next = 0;  // the condensed layout's position
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = i + 1; j <= n; ++j) {
      const auto row = static_cast<std::size_t>(i - 1);
      const auto column = static_cast<std::size_t>(j - 1);
      // A square matrix is read only in its upper triangle. The lower triangle is used just for
      // the symmetry test, and the diagonal is neither read nor written here.
      const T value =
          layout == Matrix::Layout::square ? values[row * side + column] : values[next++];
      // The finiteness test is made on the single-precision value that is stored, not on the
      // original value.
      const auto single = static_cast<float>(value);
      if (!std::isfinite(single)) {
        return value_error("Error: the matrix has a value that is not a number at row " +
                           std::to_string(i) + ", column " + std::to_string(j));
      }
      // The mirrored entry is compared exactly, in the input's own type. A NaN in the lower
      // triangle compares unequal, so it also makes the matrix count as not symmetric.
      if (layout == Matrix::Layout::square && values[column * side + row] != value) {
        symmetric = false;
      }
      matrix(i, j) = single;
      matrix(j, i) = single;
    }
  }
  // At most one warning is added per matrix, however many pairs differ.
  if (!symmetric)
    warnings.push_back("Warning: the matrix is not symmetric; its upper triangle was read");
  return std::nullopt;
}

Split split_of(const driver::SplitResult& split) {
  // The two trailing fields start as quiet NaN. When zones are asked for, search_zones later
  // writes each split's p_scan and statistic.
  const double none = std::numeric_limits<double>::quiet_NaN();
  return {split.n1, split.n2,   split.mrb,           split.mrw,
          split.r,  split.hits, split.p.to_double(), split.p.to_float(),
          none,     none};
}

// The zone search after the scan, into `result`; with `whole`, the shared orders' test of the
// whole sequence.
std::optional<Error> search_zones(const stats::SquareMatrix& dissimilarities,
                                  const stats::SquareMatrix& ranks,
                                  const std::vector<driver::SplitResult>& splits,
                                  const driver::RunParameters& parameters, const Options& options,
                                  std::uint64_t zones_key, std::int32_t threads,
                                  const stats::SegmentTest* whole, Result& result) {
  textio::Outcome<stats::ZoneSearch> searched =
      driver::search_zones(dissimilarities, ranks, splits, parameters, options.alpha,
                           zone_statistic(options), zones_key, {.threads = threads}, whole);
  // Any failure of the zone search is reported with the memory kind.
  if (!searched.ok()) return Error{Error::Kind::memory, searched.failure().message};
  const stats::ZoneSearch& search = searched.value();
  // Index k matches between splits and result.splits because on_split appends to both together.
  const std::vector<textio::SplitValues> values =
      driver::split_values(splits, &search, parameters.n);
  for (std::size_t k = 0; k < splits.size(); ++k) {
    result.splits[k].p_scan = values[k].p_scan;
    result.splits[k].statistic = values[k].statistic;
  }
  for (const stats::SegmentTest& test : search.tests) {
    result.zone_tests.push_back(
        {test.first, test.last, test.after, test.r, test.statistic, test.p, test.accepted});
  }
  for (const stats::Zone& zone : search.zones) result.zones.push_back({zone.first, zone.last});
  return std::nullopt;
}

// Sweeps the shared orders in blocks on this process's threads, telling `report` after each
// block; the tally is that of one sweep of them all. Throws driver::ScanCancelled when the
// report says to stop.
driver::OrdersSweeper reporting_sweeper(std::int32_t threads,
                                        const driver::ProgressReport& report) {
  // report is captured by reference, so it must outlive the sweeper; in scan it lives until scan
  // returns.
  return [threads, &report](const stats::TwiceRanks& ranks, const driver::OrdersTask& task) {
    using Clock = std::chrono::steady_clock;
    // Blocks grow until one takes a tenth of a second or so: the reports come often enough
    // without starting threads for every few orders.
    constexpr auto kBlockTime = std::chrono::milliseconds(100);
    // The first block is one pass of orders per thread. A block that finishes in under kBlockTime
    // doubles the next block, and blocks never shrink; for example, a block of k orders taking 40
    // ms makes the next one 2k.
    std::int64_t block = static_cast<std::int64_t>(stats::OrderSweep::kOrdersPerPass) * threads;
    // Hits are summed per threshold across blocks, and the largest values of each block are
    // appended in block order.
    driver::OrdersTally all{std::vector<std::int64_t>(task.thresholds.size(), 0), {}};
    for (std::int64_t first = 0; first < task.orders;) {
      const std::int64_t count = std::min(block, task.orders - first);
      const Clock::time_point start = Clock::now();
      const driver::OrdersTally part =
          driver::sweep_orders(ranks, task, first, count, threads, false);
      for (std::size_t c = 0; c < all.hits.size(); ++c) all.hits[c] += part.hits[c];
      all.largest.insert(all.largest.end(), part.largest.begin(), part.largest.end());
      first += count;
      if (Clock::now() - start < kBlockTime) block *= 2;
      const double share = static_cast<double>(first) / static_cast<double>(task.orders);
      // The report is given no finished splits and the share of orders swept so far. A false
      // answer throws ScanCancelled, which scan catches on the shared path.
      if (report && !report({0, task.splits, share})) throw driver::ScanCancelled{};
    }
    return all;
  };
}

// The run; memory that cannot be had below it may throw std::bad_alloc.
std::variant<Result, Error> scan(const Matrix& matrix, const Options& options,
                                 const ProgressCallback& progress) {
  // Set before any arithmetic, so that every computation below follows the same floating-point
  // rules.
  platform::use_computation_rules();
  if (std::optional<Error> error = check_options(options)) return *error;
  std::variant<std::optional<driver::TableMethod>, Error> method = table_method(matrix, options);
  if (const Error* error = std::get_if<Error>(&method)) return *error;
  const std::optional<driver::TableMethod>& table = std::get<0>(method);
  const std::optional<std::uint64_t> count = value_count(matrix);
  const std::size_t given = std::visit([](auto values) { return values.size(); }, matrix.values);
  // An out-of-range n or column count and a wrong number of values all produce the same size
  // error.
  if (!count || *count != given) return size_error();
  const auto n = static_cast<std::int32_t>(matrix.n);
  // Labels are optional, but when present there must be exactly one per object.
  if (!matrix.labels.empty() && matrix.labels.size() != static_cast<std::size_t>(n)) {
    return size_error();
  }
  driver::RunParameters parameters{"", n, options.min_n1, options.min_n2, options.permutations};
  parameters.threads = options.threads;
  if (!driver::group_sizes_in_range(parameters)) {
    return value_error("Error: minimum group sizes out of range");
  }
  const bool shared = options.shared_permutations;
  const std::uint64_t bytes_per_element =
      shared ? driver::shared_bytes_per_element(options.zones) : driver::kScanBytesPerElement;
  const Error no_memory{Error::Kind::memory, driver::no_memory(n).message};
  // The memory need is estimated and checked before the matrix is created, so an oversized run
  // fails early with the memory error.
  if (driver::run_memory_need(n, bytes_per_element) > platform::obtainable_memory()) {
    return no_memory;
  }
  textio::Outcome<stats::SquareMatrix> dissimilarities = driver::create_matrix(n);
  if (!dissimilarities.ok()) return no_memory;
  Result result;
  result.seed = options.seed;
  const std::int32_t threads = driver::thread_count(options.threads);
  if (std::optional<Error> error =
          table ? compute_table(matrix, *table, threads, dissimilarities.value())
                : std::visit(
                      [&](auto values) {
                        return copy_values(values, matrix.layout, dissimilarities.value(),
                                           result.warnings);
                      },
                      matrix.values)) {
    return *error;
  }
  // loaded takes ownership of the dissimilarities; from here on, the code uses
  // loaded.dissimilarities.
  driver::LoadedMatrix loaded{std::move(dissimilarities.value()), {}, {}};
  textio::Outcome<driver::RankedMatrix> ranked =
      driver::rank_for_scan(loaded, n, shared, options.zones);
  if (!ranked.ok()) return no_memory;
  const stats::SquareMatrix& ranks = ranked.value().ranks;

  stats::RandomSource random;
  driver::start_random(random, options.seed);
  // The zones key is taken right after seeding, before any scan draws from random, so the same
  // seed always gives the same key.
  const std::uint64_t zones_key = random.state();
  std::vector<driver::SplitResult> splits;
  driver::ProgressReport report;
  if (progress) {
    report = [&](const driver::ScanProgress& done) {
      return progress({done.splits_done, done.splits, done.work_share});
    };
  }
  // on_split keeps splits and result.splits in step, and it updates best to the index of the split
  // chosen by takes_largest_r among those seen so far.
  const auto on_split = [&](const driver::SplitResult& split) {
    splits.push_back(split);
    result.splits.push_back(split_of(split));
    if (stats::takes_largest_r(split.r, result.best
                                            ? std::optional<double>(result.splits[*result.best].r)
                                            : std::nullopt)) {
      result.best = result.splits.size() - 1;
    }
  };
  driver::SharedOrdersNull shared_null;
  driver::ScanStatus scanned = driver::ScanStatus::complete;
  // On the shared path, cancellation arrives as the sweeper's exception; the other path returns it
  // as a status.
  if (shared) {
    try {
      scanned = ranked.value().shared->scan(
          parameters, zones_key, on_split,
          driver::shared_orders_test_whole(options.zones, zone_statistic(options)) ? &shared_null
                                                                                   : nullptr,
          {}, reporting_sweeper(driver::shared_thread_count(options.threads), report));
    } catch (const driver::ScanCancelled&) {
      scanned = driver::ScanStatus::cancelled;
    }
  } else {
    scanned = driver::scan_splits(ranks, parameters, random, on_split, {threads, 0}, report);
  }
  if (scanned == driver::ScanStatus::out_of_memory) return no_memory;
  if (scanned == driver::ScanStatus::cancelled) {
    return Error{Error::Kind::cancelled, "Error: the run was cancelled"};
  }
  // The zone search runs only after a complete scan, because the memory and cancelled outcomes
  // have already returned.
  if (options.zones) {
    const std::optional<stats::SegmentTest> shared_whole = shared_null.whole_test(splits);
    if (std::optional<Error> error =
            search_zones(loaded.dissimilarities, ranks, splits, parameters, options, zones_key,
                         threads, shared_whole ? &*shared_whole : nullptr, result)) {
      return *error;
    }
  }
  return result;
}

}  // namespace

std::variant<Result, Error> split_scan(const Matrix& matrix, const Options& options,
                                       const ProgressCallback& progress) {
  // A std::bad_alloc or std::length_error thrown anywhere inside scan becomes a memory error
  // instead of escaping the library.
  try {
    return scan(matrix, options, progress);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // matrix.n may lie outside int32, so it is clamped to that range just for building the message.
  const auto n = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(matrix.n, 0, std::numeric_limits<std::int32_t>::max()));
  return Error{Error::Kind::memory, driver::no_memory(n).message};
}

}  // namespace orvanel
