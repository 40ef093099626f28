// Fuzz target: the library's split scan with any arguments a binding can pass on: the layout,
// precision, dimension and value count of the matrix, its values (NaN, infinities, values
// beyond single precision), labels, the minima, permutations, seed, threads, zones, alpha, the
// options not available in this build, and a progress callback that cancels.
//
// Input: a byte of switches, the dimension, the value count's offset, the label count, the
// minima, permutations, seed, threads, alpha's bits and the callback's cancelling call, each
// from the front of the input, then the values' bytes.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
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
    "Error: --shared-permutations is not available in this build",
    "Error: --distance is not available in this build",
    "Error: --transform is not available in this build",
    "Error: --binary is not available in this build",
    "Error: the run was cancelled",
};

bool known_message(const std::string& message) {
  return kMessages.contains(message) ||
         message.starts_with("Error: the matrix has a value that is not a number at row ") ||
         message.starts_with("Error: not enough memory for a matrix of dimension ");
}

// The value count the layout needs for n objects.
std::size_t needed(Matrix::Layout layout, std::int64_t n) {
  if (n < 1) return 0;
  const auto side = static_cast<std::size_t>(n);
  return layout == Matrix::Layout::square ? side * side : side * (side - 1) / 2;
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
    FUZZ_CHECK(options.permutations == 0 ? std::isnan(split.p) : split.p >= 0 && split.p <= 1);
    FUZZ_CHECK(options.zones || std::isnan(split.p_scan));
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
  const std::int32_t unavailable = switches & 64 ? input.take_in_range(0, 3) : -1;
  options.shared_permutations = unavailable == 0;
  if (unavailable == 1) options.distance = "bray";
  if (unavailable == 2) options.transform = "sqrt";
  options.binary = unavailable == 3;
  const std::int32_t cancel_at = switches & 128 ? input.take_in_range(0, 20) : -1;

  const std::int64_t count = std::max<std::int64_t>(
      0, static_cast<std::int64_t>(needed(matrix.layout, matrix.n)) + offset);
  std::vector<double> doubles(static_cast<std::size_t>(count));
  const std::string bytes = input.take_rest();
  for (std::size_t k = 0; k < doubles.size(); ++k) {
    // One byte a value: small whole numbers with ties, or a value out of the ordinary.
    const auto byte = static_cast<std::uint8_t>(k < bytes.size() ? bytes[k] : 0);
    const double unusual[] = {NAN, INFINITY, -1e300, -0.0, 1e-300, 3.5};
    doubles[k] = byte < 250 ? byte % 7 : unusual[byte - 250];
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
    FUZZ_CHECK((error->kind == Error::Kind::unavailable) == (unavailable >= 0));
    return 0;
  }
  // A run that ends well had none of the faults that end it.
  FUZZ_CHECK(!cancelled && unavailable < 0);
  FUZZ_CHECK(static_cast<std::size_t>(count) == needed(matrix.layout, matrix.n) && matrix.n >= 1);
  FUZZ_CHECK(labels == 0 || labels == matrix.n);
  FUZZ_CHECK(options.permutations >= 0 && options.threads >= 0 && options.threads <= 1024);
  FUZZ_CHECK(options.alpha > 0 && options.alpha < 1);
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
    }
  }
  return 0;
}
