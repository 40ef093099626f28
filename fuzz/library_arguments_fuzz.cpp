// Fuzz target: the library's split scan with any arguments a binding can pass on: the layout,
// precision, dimension and value count of the matrix or table, its values (NaN, infinities,
// negative values, values beyond single precision), labels, the minima, permutations, seed,
// threads, zones, alpha, shared orders, a table's distance method, transform and
// presence/absence, the zones' statistic (known names and unknown ones), and a progress
// callback that cancels.
//
// Input: a byte of switches, the dimension, the value count's offset, the label count, the
// minima, permutations, seed, threads, alpha's bits, the further options, the callback's
// cancelling call and the zones' statistic, each from the front of the input, then the values'
// bytes.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/common.h"
#include "library/orvanel.h"

namespace {

using namespace orvanel;
using fuzz::FuzzInput;

constexpr std::int32_t kLargestDimension = 12;

// Every line the library may end a run with, but for the value at a row and column.
const std::set<std::string> kMessages = {
    "Error: total number of objects does not match matrix size",
    "Error: the number of permutations must be 0 or more",
    "Error: the number of threads must be from 1 to 1024",
    "Error: alpha needs a number between 0 and 1",
    "Error: minimum group sizes out of range",
    "Error: the run was cancelled",
    "Error: a distance method goes with a table",
    "Error: transform and binary go with a distance method",
};

// Every start of a line the library may end a run with at a value, row or name.
const char* const kMessageStarts[] = {
    "Error: the matrix has a value that is not a number at row ",
    "Error: not enough memory for a matrix of dimension ",
    "Error: the table has a value that is not a number at row ",
    "Error: the table has a negative value at row ",
    "Error: unknown distance method \"",
    "Error: unknown transform \"",
    "Error: the zones statistic is rank or distance, not \"",
    "Error: row ",
    "Error: rows ",
};

bool known_message(const std::string& message) {
  if (kMessages.contains(message)) return true;
  for (const char* start : kMessageStarts) {
    if (message.starts_with(start)) return true;
  }
  return message.starts_with("Error: the ") && message.ends_with(" of the table is not defined");
}

// The methods and transforms by the program's names, and one name of neither.
const char* const kMethods[] = {"manhattan",  "euclidean", "canberra", "clark",    "bray",
                                "kulczynski", "jaccard",   "gower",    "altGower", "morisita",
                                "horn",       "binomial",  "chao",     "cao",      "chisq",
                                "chord",      "hellinger", "brey"};
const char* const kTransforms[] = {"",      "sqrt", "root4",     "log",       "pa",
                                   "total", "max",  "hellinger", "wisconsin", "cube"};
// The zones' statistics, the empty name (the rank statistic) first, then names of none.
const char* const kStatistics[] = {"", "rank", "distance", "Rank", "distances", "rank "};

// The value count the layout needs for n objects (and a table's columns).
std::size_t needed(const Matrix& matrix) {
  if (matrix.n < 1) return 0;
  const auto side = static_cast<std::size_t>(matrix.n);
  if (matrix.layout == Matrix::Layout::table) {
    return side * static_cast<std::size_t>(std::max<std::int64_t>(matrix.columns, 0));
  }
  return matrix.layout == Matrix::Layout::square ? side * side : side * (side - 1) / 2;
}

// What a successful run must hold, whatever the matrix.
void check_result(const Result& result, const Matrix& matrix, const Options& options) {
  const std::int64_t n = matrix.n;
  const std::int64_t splits =
      std::max<std::int64_t>(1, n - std::int64_t{options.min_n1} - options.min_n2 + 1);
  FUZZ_CHECK(static_cast<std::int64_t>(result.splits.size()) == splits);
  FUZZ_CHECK(result.seed == options.seed);
  for (std::size_t k = 0; k < result.splits.size(); ++k) {
    const Split& split = result.splits[k];
    FUZZ_CHECK(split.n1 == options.min_n1 + static_cast<std::int64_t>(k));
    FUZZ_CHECK(split.n1 + split.n2 == n);
    FUZZ_CHECK(split.hits >= 0 && split.hits <= options.permutations);
    if (options.shared_permutations) {
      FUZZ_CHECK(split.p > 0 && split.p <= 1);  // (1 + hits) / (P + 1)
    } else {
      FUZZ_CHECK(options.permutations == 0 ? std::isnan(split.p) : split.p >= 0 && split.p <= 1);
    }
    FUZZ_CHECK(options.zones || std::isnan(split.p_scan));
    // A split has a statistic only where the whole sequence's test gives it a p.
    FUZZ_CHECK(!std::isnan(split.p_scan) || std::isnan(split.statistic));
  }
  if (result.best) {
    FUZZ_CHECK(*result.best < result.splits.size());
    FUZZ_CHECK(!std::isnan(result.splits[*result.best].r));
  } else {
    for (const Split& split : result.splits) FUZZ_CHECK(std::isnan(split.r));
  }
  // The zones cover the sequence, in order, without gaps.
  if (!options.zones) {
    FUZZ_CHECK(result.zone_tests.empty() && result.zones.empty());
    return;
  }
  if (options.zones_statistic == "distance") {
    for (const ZoneTest& test : result.zone_tests) FUZZ_CHECK(std::isnan(test.r));
  }
  std::int32_t next = 1;
  for (const Zone& zone : result.zones) {
    FUZZ_CHECK(zone.first == next && zone.last >= zone.first);
    next = zone.last + 1;
  }
  FUZZ_CHECK(next == n + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t switches = input.take_byte();
  Matrix matrix;
  matrix.layout = switches & 1 ? Matrix::Layout::condensed : Matrix::Layout::square;
  const bool single = switches & 2;
  matrix.n = input.take_in_range(-1, kLargestDimension);
  // Mostly the right number of values, sometimes one or two off.
  const std::int32_t offset = input.take_in_range(-2, 2) * ((switches & 4) ? 1 : 0);
  const std::int32_t labels = input.take_in_range(0, kLargestDimension + 1);
  Options options;
  options.min_n1 = switches & 8 ? input.take_in_range(-3, 14) : INT32_MIN;
  options.min_n2 = input.take_in_range(-3, 14);
  options.permutations = input.take_in_range(-2, 40);
  options.seed = input.take_in_range(-32768, 32767);
  const std::int32_t threads = input.take_in_range(-1, 4);
  options.threads = threads == 4 ? 1025 : threads;
  options.zones = switches & 16;
  std::uint64_t alpha_bits = 0;
  for (int k = 0; k < 8; ++k) alpha_bits = alpha_bits << 8 | input.take_byte();
  std::memcpy(&options.alpha, &alpha_bits, sizeof options.alpha);
  if (switches & 32) options.alpha = 0.05;
  // Shared orders; a table; a distance method for a matrix; a transform without a method.
  const std::int32_t further = switches & 64 ? input.take_in_range(0, 3) : -1;
  options.shared_permutations = further == 0;
  const bool misused = further == 2 || further == 3;
  const auto pick = [&](const auto& names) {
    const std::int32_t last = static_cast<std::int32_t>(std::size(names)) - 1;
    return names[static_cast<std::size_t>(input.take_in_range(0, last))];
  };
  if (further == 1) {
    matrix.layout = Matrix::Layout::table;
    matrix.columns = input.take_in_range(0, 4);
    options.distance = pick(kMethods);
    options.transform = pick(kTransforms);
    options.binary = input.take_byte() & 1;
    options.shared_permutations = input.take_byte() & 1;
  }
  if (further == 2) options.distance = "bray";
  if (further == 3) options.transform = "sqrt";
  const std::int32_t cancel_at = switches & 128 ? input.take_in_range(0, 20) : -1;
  options.zones_statistic = pick(kStatistics);

  const std::int64_t count =
      std::max<std::int64_t>(0, static_cast<std::int64_t>(needed(matrix)) + offset);
  std::vector<double> doubles(static_cast<std::size_t>(count));
  const std::string bytes = input.take_rest();
  for (std::size_t k = 0; k < doubles.size(); ++k) {
    // One byte a value: small whole numbers with ties, or a value out of the ordinary.
    const auto byte = static_cast<std::uint8_t>(k < bytes.size() ? bytes[k] : 0);
    const double unusual[] = {NAN, INFINITY, -1e300, -0.0, 1e-300, 3.5, -1.0};
    doubles[k] = byte < 249 ? byte % 7 : unusual[byte - 249];
  }
  const std::vector<float> singles(doubles.begin(), doubles.end());
  if (single) {
    matrix.values = std::span<const float>(singles);
  } else {
    matrix.values = std::span<const double>(doubles);
  }
  for (std::int32_t k = 0; k < labels; ++k) matrix.labels.push_back(std::to_string(k));

  std::int32_t calls = 0;
  bool cancelled = false;
  const ProgressCallback progress = [&](const Progress& done) {
    FUZZ_CHECK(done.splits_done >= 0 && done.splits_done <= done.splits);
    FUZZ_CHECK(done.work_share >= 0 && done.work_share <= 1);
    cancelled = calls++ == cancel_at;
    return !cancelled;
  };
  const std::variant<Result, Error> outcome = split_scan(matrix, options, progress);
  if (const Error* error = std::get_if<Error>(&outcome)) {
    FUZZ_CHECK(known_message(error->message));
    FUZZ_CHECK((error->kind == Error::Kind::cancelled) == cancelled);
    return 0;
  }
  // A run that ends well had none of the faults that end it.
  FUZZ_CHECK(!cancelled && !misused);
  FUZZ_CHECK(static_cast<std::size_t>(count) == needed(matrix) && matrix.n >= 1);
  if (matrix.layout == Matrix::Layout::table) {
    FUZZ_CHECK(matrix.columns >= 1 && std::string(options.distance) != "brey" &&
               std::string(options.transform) != "cube");
  }
  FUZZ_CHECK(labels == 0 || labels == matrix.n);
  FUZZ_CHECK(options.permutations >= 0 && options.threads >= 0 && options.threads <= 1024);
  FUZZ_CHECK(options.alpha > 0 && options.alpha < 1);
  FUZZ_CHECK(options.zones_statistic.empty() || options.zones_statistic == "rank" ||
             options.zones_statistic == "distance");
  const Result& result = std::get<Result>(outcome);
  check_result(result, matrix, options);

  // The same run from the other layout of the same values gives the same splits, bit for bit.
  if (!single && matrix.layout == Matrix::Layout::square) {
    std::vector<double> condensed;
    const auto n = static_cast<std::size_t>(matrix.n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = i + 1; j < n; ++j) condensed.push_back(doubles[i * n + j]);
    }
    const Matrix other{Matrix::Layout::condensed, matrix.n, std::span<const double>(condensed), {}};
    const std::variant<Result, Error> again = split_scan(other, options);
    FUZZ_CHECK(std::holds_alternative<Result>(again));
    const Result& twin = std::get<Result>(again);
    FUZZ_CHECK(twin.splits.size() == result.splits.size() && twin.best == result.best);
    for (std::size_t k = 0; k < twin.splits.size(); ++k) {
      FUZZ_CHECK(std::memcmp(&twin.splits[k].r, &result.splits[k].r, sizeof(float)) == 0);
      FUZZ_CHECK(twin.splits[k].hits == result.splits[k].hits);
      FUZZ_CHECK(
          std::memcmp(&twin.splits[k].statistic, &result.splits[k].statistic, sizeof(double)) == 0);
    }
  }
  return 0;
}
