// Orvanel as a library: the split scan of a dissimilarity matrix held in memory, with the
// program's engine, for programs and language bindings. Nothing is printed and nothing ends the
// process; a run that cannot be made returns an Error with the program's message.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace orvanel {

// The dissimilarities of n objects: the whole n-by-n matrix row by row (only the upper
// triangle, row < column, is read), or the condensed upper triangle, (1,2), (1,3), ..., (1,n),
// (2,3), ..., (n-1,n), as n(n - 1)/2 values. Values are taken as dissimilarities as they
// stand and held in single precision, as the program holds them. Or, with Options::distance,
// a table of n objects (rows) by `columns` variables, row by row, whose rows' dissimilarities
// are computed as the program computes them from a table file.
struct Matrix {
  enum class Layout { square, condensed, table };
  Layout layout = Layout::square;
  std::int64_t n = 0;
  std::variant<std::span<const double>, std::span<const float>> values;
  std::vector<std::string> labels;  // none, or one per object
  std::int64_t columns = 0;         // the table's
};

struct Options {
  std::int32_t min_n1 = 3;  // minimum number of objects in group 1
  std::int32_t min_n2 = 3;  // minimum number of objects in group 2
  std::int32_t permutations = 999;
  std::int32_t seed = 0;     // as ORVANEL_SEED gives it to the program
  std::int32_t threads = 0;  // 1 to 1024; 0: ORVANEL_THREADS or the cores the process may use
  bool zones = false;        // the scan-wide test and the zones, as --zones
  double alpha = 0.05;       // their significance level, 0 < alpha < 1
  // What the zones weigh the splits with, as --zones-statistic: "rank" (or empty) or
  // "distance".
  std::string zones_statistic;
  bool shared_permutations = false;  // as --shared-permutations
  // With a table: the method, transform and presence/absence of --distance, --transform and
  // --binary, by the program's names ("bray", "sqrt"); an empty transform is none.
  std::string distance;
  std::string transform;
  bool binary = false;
};

// The progress of a scan, told on the calling thread about four times a second and after every
// split. Returning false cancels the run.
struct Progress {
  std::int64_t splits_done = 0;
  std::int64_t splits = 0;
  double work_share = 0.0;  // 0 to 1
};
using ProgressCallback = std::function<bool(const Progress&)>;

// One split, a row of the program's table and record of its result file.
struct Split {
  std::int32_t n1 = 0;
  std::int32_t n2 = 0;
  float mrb = 0.0f;  // mean between-group rank
  float mrw = 0.0f;  // mean within-group rank
  float r = 0.0f;    // R, NaN without pairs in one class
  std::int64_t hits = 0;
  // hits / permutations, NaN without permutations; with shared_permutations
  // (1 + hits) / (permutations + 1), 1 without permutations.
  double p = 0.0;
  float p_single = 0.0f;  // p as the result file writes it, in single precision
  // With zones, where the whole sequence's test admits the split: the scan-wide adjusted p
  // and the split's statistic in that test. NaN otherwise.
  double p_scan = 0.0;
  double statistic = 0.0;
};

// The scan-wide test of the best split of objects first..last (1-based).
struct ZoneTest {
  std::int32_t first = 0;
  std::int32_t last = 0;
  std::int32_t after = 0;  // group 1 is objects first..after
  double r = 0.0;          // NaN with the distance statistic
  double statistic = 0.0;  // the standardised R, or the energy distance
  double p = 1.0;
  bool accepted = false;  // p <= alpha
};

struct Zone {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

struct Result {
  std::vector<Split> splits;          // in scan order
  std::optional<std::size_t> best;    // the split with the largest R (the first on ties)
  std::vector<ZoneTest> zone_tests;   // with zones, in the order made
  std::vector<Zone> zones;            // with zones, in the order of the sequence
  std::vector<std::string> warnings;  // "Warning: ..." lines the run goes on after
  std::int32_t seed = 0;
};

struct Error {
  enum class Kind { value, memory, cancelled };
  Kind kind = Kind::value;
  std::string message;  // the program's line, "Error: ..."
};

// The split scan of `matrix`; with options.zones also the zone search. `progress`, when given,
// is called on this thread during the scan.
std::variant<Result, Error> split_scan(const Matrix& matrix, const Options& options,
                                       const ProgressCallback& progress = {});

}  // namespace orvanel
