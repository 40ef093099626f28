// The memory of a run's matrices.
#include "driver/matrix_memory.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace orvanel::driver {

std::uint64_t run_memory_need(std::int32_t n) {
  const auto side = static_cast<std::uint64_t>(n);
  const std::uint64_t elements = side * side;
  constexpr std::uint64_t kBytesPerElement = 3 * sizeof(float);
  return elements > std::numeric_limits<std::uint64_t>::max() / kBytesPerElement
             ? std::numeric_limits<std::uint64_t>::max()
             : elements * kBytesPerElement;
}

textio::Failure no_memory(std::int32_t n) {
  return {"Error: not enough memory for a matrix of dimension " + std::to_string(n)};
}

textio::Outcome<stats::SquareMatrix> create_matrix(std::int32_t n) {
  try {
    return stats::SquareMatrix(n);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return no_memory(n);
}

}  // namespace orvanel::driver
