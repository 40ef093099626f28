// Fuzz target: a .npy matrix file of arbitrary bytes through the survey and the loading, with
// the dimension of a parameter file or without one.
//
// Input: one byte (0: the dimension from the file; else 1 to 12), then the file's bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/matrix_loading.h"
#include "fuzz/common.h"

namespace {

using namespace orvanel;

const fuzz::ScratchDirectory scratch;

// The most objects a load goes on to: an array's header may announce any size.
constexpr std::int64_t kLargestLoaded = 64;

// The lines a .npy matrix file can end a run with: one line each, and no control characters.
void check_failure(const textio::Failure& failure) {
  const std::string& line = failure.message;
  FUZZ_CHECK(line == "Error: total number of objects does not match matrix size" ||
             line.starts_with("Error: the matrix file is not a .npy matrix: ") ||
             line.starts_with("Error: the matrix file ends before the ") ||
             line.starts_with("Error: the matrix file has a value that is not a number at row "));
  for (const char c : line) FUZZ_CHECK(static_cast<unsigned char>(c) >= 32 && c != 127);
}

std::vector<float> loaded_values(const textio::MatrixFile& file, std::int32_t n) {
  textio::Outcome<driver::LoadedMatrix> loaded = driver::load_matrix(file, n);
  if (!loaded.ok()) {
    check_failure(loaded.failure());
    return {};
  }
  const auto side = static_cast<std::size_t>(n);
  const float* data = loaded.value().dissimilarities.data();
  return std::vector<float>(data, data + side * side);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silence_standard_output();
  fuzz::FuzzInput input(data, size);
  const std::uint8_t dimension = input.take_byte() % 13;
  const std::string bytes = input.take_rest();
  const std::string name = scratch.write("matrix.npy", bytes);
  const std::optional<std::int32_t> n =
      dimension == 0 ? std::nullopt : std::optional<std::int32_t>(dimension);
  const textio::Outcome<textio::MatrixFile> surveyed = driver::survey_matrix(name, n);
  if (!surveyed.ok()) {
    check_failure(surveyed.failure());
    return 0;
  }
  const textio::MatrixFile& file = surveyed.value();
  FUZZ_CHECK(file.labels().empty());
  const std::int64_t objects = file.objects();
  FUZZ_CHECK(objects >= 1);
  if (n) FUZZ_CHECK(objects == *n);
  if (objects > kLargestLoaded) return 0;
  const auto side = static_cast<std::int32_t>(objects);
  const std::vector<float> first = loaded_values(file, side);
  const std::vector<float> again = loaded_values(file, side);
  FUZZ_CHECK(first.size() == again.size());
  if (!first.empty()) {
    FUZZ_CHECK(std::memcmp(first.data(), again.data(), first.size() * sizeof(float)) == 0);
  }
  return 0;
}
