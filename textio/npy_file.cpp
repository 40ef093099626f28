// numpy's .npy arrays: the header's dictionary and the values, read in blocks.
#include "textio/npy_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "textio/console.h"
#include "textio/matrix_file.h"

namespace orvanel::textio {
namespace {

// The first six bytes read must equal this; the byte after them is the major version.
constexpr std::string_view kMagic = "\x93NUMPY";
// A header longer than this is not one numpy writes for a matrix.
constexpr std::uint32_t kLongestHeader = 1 << 16;
// Values read per block, so the buffer stays at most 512 KiB (65536 float64 values) whatever n is.
constexpr std::size_t kBlockValues = 1 << 16;

// `what` may hold text taken from the file's header, such as its descr or shape.
Failure not_npy(const std::string& what) {
  return Failure{"Error: the matrix file is not a .npy matrix: " + printable(what)};
}

// The text after "'key':" in the header's dictionary, up to the next comma outside
// parentheses or the closing brace, blanks trimmed.
std::optional<std::string_view> entry(std::string_view header, std::string_view key) {
  // The single-quoted key is tried first, then the double-quoted one; the first form found
  // decides, even when its value then fails.
  for (const char quote : {'\'', '"'}) {
    std::string quoted(1, quote);
    quoted.append(key).push_back(quote);
    std::size_t at = header.find(quoted);
    if (at == std::string_view::npos) continue;
    // A key found with no colon after it gives none, without trying the other quoting.
    at = header.find(':', at + quoted.size());
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t end = at + 1;
    // Counts open parentheses, so the comma inside "(20, 20)" does not end the shape's value.
    int depth = 0;
    for (; end < header.size(); ++end) {
      const char c = header[end];
      if (c == '(') ++depth;
      if (c == ')') --depth;
      if ((c == ',' && depth == 0) || c == '}') break;
    }
    std::string_view value = header.substr(at + 1, end - at - 1);
    const std::size_t first = value.find_first_not_of(" \t");
    // A value of blanks alone gives an empty view, not none; the callers' checks then reject it.
    if (first == std::string_view::npos) return std::string_view();
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    // One matching pair of quotes is removed: "'<f8'" becomes "<f8".
    if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return std::nullopt;
}

// The dimensions of a shape "(20, 20)" or "(190,)"; none when it is not one.
std::optional<std::vector<std::int64_t>> dimensions(std::string_view shape) {
  if (shape.size() < 2 || shape.front() != '(' || shape.back() != ')') return std::nullopt;
  std::vector<std::int64_t> sizes;
  // -1 while the current dimension has no digits yet.
  std::int64_t size = -1;
  bool size_ended = false;  // a blank or an L after the digits: only a comma may follow
  for (const char c : shape.substr(1, shape.size() - 2)) {
    if (c >= '0' && c <= '9') {
      if (size_ended) return std::nullopt;
      // Capped at 2^40, so a long run of digits cannot overflow; the cap still passes the later
      // checks as a size.
      size = std::min<std::int64_t>((size < 0 ? 0 : size * 10) + (c - '0'), std::int64_t{1} << 40);
    } else if (c == ',') {
      if (size < 0) return std::nullopt;
      sizes.push_back(size);
      size = -1;
      size_ended = false;
    } else if (c == ' ' || c == 'L') {
      size_ended = size >= 0;
    } else {
      return std::nullopt;
    }
  }
  // After a trailing comma, as in "(190,)", nothing is left to push; "()" gives no dimensions,
  // which later fails as a shape.
  if (size >= 0) sizes.push_back(size);
  return sizes;
}

// The last byte is taken first: bytes 0x76, 0x00 give 118.
std::uint32_t little_endian(const unsigned char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t k = count; k-- > 0;) value = value << 8 | bytes[k];
  return value;
}

}  // namespace

// Estimates from sqrt(2 * count), then steps down. 190: 19 + 1 = 20, 20 * 19 / 2 = 190, so 20. 5:
// 4 gives 6 > 5, 3 gives 3, not 5, so 0. 0 gives 0.
std::int64_t condensed_side(std::int64_t count) {
  auto side = static_cast<std::int64_t>(std::sqrt(2.0 * static_cast<double>(count))) + 1;
  while (side > 1 && side * (side - 1) / 2 > count) --side;
  return side >= 2 && side * (side - 1) / 2 == count ? side : 0;
}

Outcome<NpyArray> read_npy_header(InputFile& file) {
  // Eight bytes of magic and version, then the length bytes at offset 8.
  unsigned char start[12];  // the magic, the version and up to 4 bytes of header length
  if (file.read_bytes(reinterpret_cast<char*>(start), 8) != 8 ||
      std::memcmp(start, kMagic.data(), kMagic.size()) != 0 || start[6] < 1 || start[6] > 3) {
    return not_npy("no .npy header of version 1, 2 or 3");
  }
  // Version 1 stores the header length in 2 bytes, versions 2 and 3 in 4.
  const std::size_t length_bytes = start[6] == 1 ? 2 : 4;
  if (file.read_bytes(reinterpret_cast<char*>(start + 8), length_bytes) != length_bytes) {
    return not_npy("its header ends too soon");
  }
  const std::uint32_t header_length = little_endian(start + 8, length_bytes);
  // Checked before the string is allocated, so a damaged length cannot allocate up to 4 GiB.
  if (header_length > kLongestHeader) return not_npy("its header is too long");
  std::string header(header_length, '\0');
  if (file.read_bytes(header.data(), header.size()) != header.size()) {
    return not_npy("its header ends too soon");
  }
  const std::optional<std::string_view> descr = entry(header, "descr");
  const std::optional<std::string_view> order = entry(header, "fortran_order");
  const std::optional<std::string_view> shape = entry(header, "shape");
  if (!descr || !order || !shape || (*order != "True" && *order != "False")) {
    return not_npy("its header is not numpy's dictionary");
  }
  NpyArray array;
  array.fortran_order = *order == "True";
  const std::string_view type = *descr;
  // '=' (native order) is accepted only on little-endian machines, where it reads as little endian
  // because only '>' sets big_endian.
  const bool float_type = type.size() == 3 &&
                          (type[0] == '<' || type[0] == '>' ||
                           (type[0] == '=' && std::endian::native == std::endian::little)) &&
                          type[1] == 'f' && (type[2] == '4' || type[2] == '8');
  if (!float_type) {
    return not_npy("elements of type '" + std::string(type) + "', not float32 or float64");
  }
  array.big_endian = type[0] == '>';
  array.element_size = type[2] == '4' ? 4 : 8;
  const std::optional<std::vector<std::int64_t>> sizes = dimensions(*shape);
  const auto shape_failure = [&] {
    return not_npy("an array of shape " + std::string(*shape) +
                   ", not n x n nor a condensed vector of n(n - 1)/2");
  };
  if (!sizes) return shape_failure();
  // Two equal dimensions; "(0, 0)" also passes, with no objects.
  if (sizes->size() == 2 && (*sizes)[0] == (*sizes)[1]) {
    array.objects = (*sizes)[0];
    return array;
  }
  // One dimension that is n(n - 1)/2: "(190,)" gives 20 objects, "(1,)" gives 2.
  if (sizes->size() == 1 && condensed_side((*sizes)[0]) != 0) {
    array.objects = condensed_side((*sizes)[0]);
    array.condensed = true;
    return array;
  }
  return shape_failure();
}

std::optional<Failure> read_npy_values(InputFile& file, const NpyArray& array,
                                       std::span<float> elements) {
  const std::int64_t n = array.objects;
  const std::int64_t count = array.condensed ? n * (n - 1) / 2 : n * n;
  // Bytes are reversed when the file's order differs from the machine's.
  const bool swap = array.big_endian != (std::endian::native == std::endian::big);
  std::vector<unsigned char> block(kBlockValues * array.element_size);
  // Where the k-th value of the file goes: its row and column.
  std::int64_t row = 0;
  // A condensed vector starts at the first pair above the diagonal, (0, 1).
  std::int64_t column = array.condensed ? 1 : 0;
  for (std::int64_t done = 0; done < count;) {
    const auto values = static_cast<std::size_t>(
        std::min<std::int64_t>(count - done, static_cast<std::int64_t>(kBlockValues)));
    const std::size_t bytes = values * array.element_size;
    if (file.read_bytes(reinterpret_cast<char*>(block.data()), bytes) != bytes) {
      return Failure{"Error: the matrix file ends before the " + std::to_string(count) +
                     " values its .npy header announces"};
    }
    for (std::size_t k = 0; k < values; ++k) {
      unsigned char* at = block.data() + k * array.element_size;
      if (swap) std::reverse(at, at + array.element_size);
      double value = 0.0;
      if (array.element_size == 4) {
        float single = 0.0f;
        std::memcpy(&single, at, sizeof single);
        value = single;
      } else {
        std::memcpy(&value, at, sizeof value);
      }
      // The file's order: rows of a C array, columns of a Fortran one; numpy's order of pairs.
      const std::int64_t i = array.fortran_order && !array.condensed ? column : row;
      const std::int64_t j = array.fortran_order && !array.condensed ? row : column;
      if (!std::isfinite(value)) {
        // Row and column in the failure are one-based.
        return not_a_number(i + 1, j + 1, std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
      }
      elements[static_cast<std::size_t>(i * n + j)] = static_cast<float>(value);
      if (array.condensed) {
        // Mirrored into the lower triangle.
        elements[static_cast<std::size_t>(j * n + i)] = static_cast<float>(value);
        // The next row starts just right of its diagonal; n = 3 walks (0,1), (0,2), (1,2).
        if (++column == n) {
          ++row;
          column = row + 1;
        }
      } else if (++column == n) {
        ++row;
        column = 0;
      }
    }
    done += static_cast<std::int64_t>(values);
  }
  if (array.condensed) {
    // A condensed vector never writes the diagonal, so it is set to zero here.
    for (std::int64_t i = 0; i < n; ++i) elements[static_cast<std::size_t>(i * n + i)] = 0.0f;
  }
  return std::nullopt;
}

}  // namespace orvanel::textio
