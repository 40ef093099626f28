// The memory of a run's matrices.
#include "driver/matrix_memory.h"

#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace orvanel::driver {

std::uint64_t run_memory_need(std::int32_t n, std::uint64_t bytes_per_element) {
  // Widened before squaring, so an int32 n squared stays below 2^64.
  const auto side = static_cast<std::uint64_t>(n);
  const std::uint64_t elements = side * side;
  // The product saturates at the uint64 maximum instead of wrapping, so an oversized need is not
  // mistaken for a small one.
  return elements > std::numeric_limits<std::uint64_t>::max() / bytes_per_element
             ? std::numeric_limits<std::uint64_t>::max()
             : elements * bytes_per_element;
}

textio::Failure no_memory(std::int32_t n) {
  return {"Error: not enough memory for a matrix of dimension " + std::to_string(n)};
}

textio::Outcome<stats::SquareMatrix> create_matrix(std::int32_t n) {
  // Allocation failures of the matrix become the no_memory line for n.
  try {
    return stats::SquareMatrix(n);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return no_memory(n);
}

}  // namespace orvanel::driver
