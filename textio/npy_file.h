// numpy's binary arrays (numpy.save): an n-by-n matrix or a condensed vector of floats.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "textio/input_file.h"
#include "textio/outcome.h"

namespace orvanel::textio {

// What the header of a .npy file says about its array.
struct NpyArray {
  std::int64_t objects = 0;    // n
  bool condensed = false;      // the n(n - 1)/2 values above the diagonal, row by row
  bool fortran_order = false;  // column by column
  bool big_endian = false;
  std::size_t element_size = 8;  // 4 (float32) or 8 (float64)
};

// The n whose condensed vector holds `count` values, n(n - 1)/2 = count with n >= 2; 0 for none.
std::int64_t condensed_side(std::int64_t count);

// Reads the header of a .npy file, positioned at its start: versions 1 to 3, float32 or
// float64 in either byte order, two dimensions n x n or one of n(n - 1)/2. Anything else fails
// with a line that names what the file holds.
Outcome<NpyArray> read_npy_header(InputFile& file);

// Reads the array's values into the n*n elements, row by row, the file positioned after its
// header; a condensed vector fills both triangles and a zero diagonal. A value that is not a
// finite number fails as a matrix value that is not a number; a file that ends too soon fails.
std::optional<Failure> read_npy_values(InputFile& file, const NpyArray& array,
                                       std::span<float> elements);

}  // namespace orvanel::textio
