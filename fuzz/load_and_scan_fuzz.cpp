// Fuzz target: the load-and-scan path on small dimensions: the layout survey, counting pass,
// size check, reading pass, similarity conversion, ranking and the split-point scan with a few
// permutations. A matrix that loads is also written back in every labelled layout, with labels
// from the input, and each must load to the same values and labels.
//
// Input: the dimension, the two group minima, the permutation count, the seed and a label
// length, each from the front of the input, then the labels' bytes, then the matrix file's
// bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver/matrix_loading.h"
#include "driver/split_scan.h"
#include "fuzz/common.h"
#include "stats/rank_transform.h"
#include "tests/support/same_bits.h"
#include "tests/support/splits.h"
#include "textio/matrix_file.h"
#include "textio/value_reader.h"

namespace {

using namespace orvanel;
using driver::SplitResult;
using fuzz::FuzzInput;

constexpr std::int32_t kLargestDimension = 12;

const fuzz::ScratchDirectory scratch;

std::vector<SplitResult> scan(const stats::SquareMatrix& ranks,
                              const driver::RunParameters& parameters, std::int32_t seed) {
  stats::RandomSource random(seed);
  std::vector<SplitResult> splits;
  FUZZ_CHECK(driver::scan_splits(ranks, parameters, random, [&splits](const SplitResult& split) {
               splits.push_back(split);
             }) == driver::ScanStatus::complete);
  return splits;
}

// The ranks of a loaded matrix: symmetric, -1 on the diagonal, every pair from 0.5 up to M.
void check_ranks(const stats::SquareMatrix& ranks, std::int32_t n) {
  const float pairs = static_cast<float>(n * (n - 1) / 2);
  for (std::int32_t i = 1; i <= n; ++i) {
    FUZZ_CHECK(ranks(i, i) == -1.0f);
    for (std::int32_t j = i + 1; j <= n; ++j) {
      FUZZ_CHECK(ranks(i, j) == ranks(j, i));
      FUZZ_CHECK(ranks(i, j) >= 0.5f && ranks(i, j) <= pairs);
    }
  }
}

// What every split of a scan must satisfy, whatever the matrix.
void check_splits(const std::vector<SplitResult>& splits, const driver::RunParameters& p) {
  const std::int64_t rows =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(p.n) - p.min_n1 - p.min_n2 + 1);
  FUZZ_CHECK(static_cast<std::int64_t>(splits.size()) == rows);
  const std::int64_t pairs = static_cast<std::int64_t>(p.n) * (p.n - 1) / 2;
  for (std::size_t k = 0; k < splits.size(); ++k) {
    const SplitResult& split = splits[k];
    FUZZ_CHECK(split.n1 == p.min_n1 + static_cast<std::int64_t>(k));
    FUZZ_CHECK(split.n1 + split.n2 == p.n);
    const std::int64_t in_first = std::clamp<std::int64_t>(split.n1, 0, p.n);
    const std::int64_t between = in_first * (p.n - in_first);
    FUZZ_CHECK(std::isnan(split.mrb) == (between == 0));
    FUZZ_CHECK(std::isnan(split.mrw) == (between == pairs));
    FUZZ_CHECK(std::isnan(split.r) == (between == 0 || between == pairs));
    if (!std::isnan(split.r)) FUZZ_CHECK(std::fabs(split.r) <= 1.0f);
    FUZZ_CHECK(split.hits >= 0 && split.hits <= std::max(0, p.permutations));
    if (std::isnan(split.r)) FUZZ_CHECK(split.hits == 0);
    // hits / permutations in single precision, exact operands and one rounding.
    FUZZ_CHECK(p.permutations == 0 ? split.p.is_nan()
                                   : split.p.to_float() == static_cast<float>(split.hits) /
                                                               static_cast<float>(p.permutations));
  }
}

// A loading failure is one of the lines a matrix file can end a run with.
void check_failure(const textio::Failure& failure) {
  const std::string& line = failure.message;
  FUZZ_CHECK(line == "Error: total number of objects does not match matrix size" ||
             line.starts_with("Error: the matrix file has a value that is not a number at row "));
  FUZZ_CHECK(line.find_first_of("\r\n\x1b") == std::string::npos);
}

// A cell as careful writers put a label: in double quotes with quotes doubled, unless it can
// stand bare between the separators.
std::string label_cell(const std::string& label, bool bare_allowed, char separator) {
  const bool bare = bare_allowed && !textio::is_complete_number(label) &&
                    label.find_first_of(std::string("\"\t\r\n ,") + separator) == std::string::npos;
  if (bare) return label;
  std::string cell = "\"";
  for (const char c : label) cell += c == '"' ? std::string("\"\"") : std::string(1, c);
  return cell + "\"";
}

std::string number_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

struct LayoutWriter {
  const char* name;
  char separator;
  bool header;
  bool corner;
  bool row_labels;
  bool bare_labels;
};

// The matrix written in a layout, each line ended by CR LF or LF.
std::string written(const LayoutWriter& layout, const std::vector<float>& values,
                    const std::vector<std::string>& labels, bool crlf) {
  const std::size_t n = labels.size();
  const char* line_end = crlf ? "\r\n" : "\n";
  std::string text;
  const auto label = [&](std::size_t k) {
    return label_cell(labels[k], layout.bare_labels, layout.separator);
  };
  const auto cell = [&](std::size_t k, const std::string& content) {
    if (k > 0) text += layout.separator;
    text += content;
  };
  if (layout.header) {
    if (layout.corner) {
      if (layout.separator == ',') text += "\"\"";
      text += layout.separator;
    }
    for (std::size_t k = 0; k < n; ++k) cell(k, label(k));
    text += line_end;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (layout.row_labels) {
      text += label(i);
      text += layout.separator;
    }
    for (std::size_t j = 0; j < n; ++j) cell(j, number_text(values[i * n + j]));
    text += line_end;
  }
  return text;
}

std::vector<float> elements(const stats::SquareMatrix& matrix, std::int32_t n) {
  const auto side = static_cast<std::size_t>(n);
  return std::vector<float>(matrix.data(), matrix.data() + side * side);
}

// The shapes that hold one triangle, or every cell in quotes, or a binary array.
enum class Shape {
  semicolons,       // R write.csv2: a corner, labels in quotes, decimal commas
  quote_all,        // every value in quotes, no labels
  phylip_diagonal,  // n, then a label and the values up to the diagonal, tabs between
  mothur,           // n, then a label and the values before the diagonal
  printed_dist,     // R's print of a dist: n - 1 column labels, then n - 1 labelled lines
  lower_values,     // values alone, 1, 2, ..., n a line
  condensed,        // the values above the diagonal, one a line
  npy_float32,      // numpy.save of float32, little-endian, C order
  npy_float64_big_fortran,
  npy_condensed,
};

// The bytes of a .npy file of float32 or float64 values in the given order of dimensions.
std::string npy_bytes(const std::vector<double>& values, const std::string& shape, bool single,
                      bool big_endian, bool fortran) {
  std::string header =
      std::string("{'descr': '") + (big_endian ? ">" : "<") + (single ? "f4" : "f8") +
      "', 'fortran_order': " + (fortran ? "True" : "False") + ", 'shape': " + shape + ", }";
  while ((10 + header.size() + 1) % 64 != 0) header += ' ';
  header += '\n';
  std::string bytes = "\x93NUMPY";
  bytes += '\x01';
  bytes += '\x00';
  bytes += static_cast<char>(header.size() & 0xff);
  bytes += static_cast<char>(header.size() >> 8);
  bytes += header;
  for (const double value : values) {
    char raw[8];
    if (single) {
      const auto narrow = static_cast<float>(value);
      std::memcpy(raw, &narrow, 4);
    } else {
      std::memcpy(raw, &value, 8);
    }
    const std::size_t size = single ? 4 : 8;
    if (big_endian) std::reverse(raw, raw + size);
    bytes.append(raw, size);
  }
  return bytes;
}

// The matrix in one of those shapes; a triangle holds the upper triangle's values below the
// diagonal, as a symmetric matrix's writer puts them.
std::string shaped(Shape shape, const std::vector<float>& values,
                   const std::vector<std::string>& labels) {
  const std::size_t n = labels.size();
  const auto upper = [&](std::size_t i, std::size_t j) {
    return values[std::min(i, j) * n + std::max(i, j)];
  };
  const auto quoted = [](const std::string& label) { return label_cell(label, false, ';'); };
  std::string text;
  switch (shape) {
    case Shape::semicolons:
      text += "\"\"";
      for (std::size_t k = 0; k < n; ++k) text.append(";").append(quoted(labels[k]));
      text += "\r\n";
      for (std::size_t i = 0; i < n; ++i) {
        text += quoted(labels[i]);
        for (std::size_t j = 0; j < n; ++j) {
          std::string number = number_text(values[i * n + j]);
          std::replace(number.begin(), number.end(), '.', ',');
          text.append(";").append(number);
        }
        text += "\r\n";
      }
      return text;
    case Shape::quote_all:
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
          text += (j > 0 ? ",\"" : "\"") + number_text(values[i * n + j]) + "\"";
        }
        text += "\n";
      }
      return text;
    case Shape::phylip_diagonal:
    case Shape::mothur:
    case Shape::printed_dist:
    case Shape::lower_values: {
      const bool diagonal = shape == Shape::phylip_diagonal || shape == Shape::lower_values;
      const bool named = shape != Shape::lower_values;
      const char separator = shape == Shape::printed_dist ? ' ' : '\t';
      if (shape == Shape::phylip_diagonal || shape == Shape::mothur) {
        text += std::to_string(n) + "\n";
      }
      if (shape == Shape::printed_dist) {
        for (std::size_t k = 0; k + 1 < n; ++k)
          text.append(" ").append(label_cell(labels[k], true, ' '));
        text += "\n";
      }
      for (std::size_t i = shape == Shape::printed_dist ? 1 : 0; i < n; ++i) {
        std::string line = named ? label_cell(labels[i], true, separator) : "";
        for (std::size_t j = 0; j < (diagonal ? i + 1 : i); ++j) {
          if (!line.empty() || j > 0) line += separator;
          line += number_text(i == j ? values[i * n + i] : upper(i, j));
        }
        text += line + "\n";
      }
      return text;
    }
    case Shape::condensed:
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) text += number_text(upper(i, j)) + "\n";
      }
      return text;
    case Shape::npy_float32:
    case Shape::npy_float64_big_fortran: {
      const bool fortran = shape == Shape::npy_float64_big_fortran;
      std::vector<double> cells;
      for (std::size_t k = 0; k < n * n; ++k) {
        cells.push_back(fortran ? values[(k % n) * n + k / n] : values[k]);
      }
      const std::string side = std::to_string(n);
      return npy_bytes(cells, "(" + side + ", " + side + ")", !fortran, fortran, fortran);
    }
    case Shape::npy_condensed: {
      std::vector<double> cells;
      for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) cells.push_back(upper(i, j));
      }
      std::string dimension = "(";
      dimension.append(std::to_string(cells.size())).append(",)");
      return npy_bytes(cells, dimension, false, false, false);
    }
  }
  return text;
}

// The values a shape keeps: all of them, or the upper triangle (with the diagonal, or zeros).
std::vector<float> kept(Shape shape, const std::vector<float>& values, std::size_t n) {
  if (shape == Shape::semicolons || shape == Shape::quote_all || shape == Shape::npy_float32 ||
      shape == Shape::npy_float64_big_fortran) {
    return values;
  }
  const bool diagonal = shape == Shape::phylip_diagonal || shape == Shape::lower_values;
  std::vector<float> symmetric(n * n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      symmetric[i * n + j] = i == j ? (diagonal ? values[i * n + i] : 0.0f)
                                    : values[std::min(i, j) * n + std::max(i, j)];
    }
  }
  return symmetric;
}

// Every layout of the same values loads to the same matrix, and the labelled ones to the labels.
void check_layouts(const std::vector<float>& values, driver::RunParameters parameters,
                   const std::string& label_bytes, bool crlf) {
  const auto n = static_cast<std::size_t>(parameters.n);
  for (const float value : values) {
    if (!std::isfinite(value)) return;
  }
  // Labels of one to four characters from a small alphabet that holds every character that
  // needs care: separators, quotes, blanks and digits.
  const std::string alphabet = "ab1 ,\"\t.-e\xe9";
  std::vector<std::string> labels;
  for (std::size_t k = 0; k < n; ++k) {
    std::string label;
    const std::size_t length = 1 + (k < label_bytes.size() ? label_bytes[k] & 3 : 0);
    for (std::size_t c = 0; c < length; ++c) {
      const std::size_t at = (k * 4 + c) % std::max<std::size_t>(label_bytes.size(), 1);
      label +=
          alphabet[(at < label_bytes.size() ? static_cast<unsigned char>(label_bytes[at]) : c) %
                   alphabet.size()];
    }
    labels.push_back(label);
  }
  const LayoutWriter layouts[] = {
      {"plain", ' ', false, false, false, false},
      {"header, comma", ',', true, false, false, false},
      {"corner, comma", ',', true, true, true, false},
      {"corner, tab", '\t', true, true, true, true},
      {"header and row labels, blanks", ' ', true, false, true, false},
      {"row labels, blanks", ' ', false, false, true, false},
  };
  std::vector<float> plain;
  for (const LayoutWriter& layout : layouts) {
    parameters.matrix_file = scratch.write("layout", written(layout, values, labels, crlf));
    textio::Outcome<driver::LoadedMatrix> loaded = driver::load_matrix(parameters);
    FUZZ_CHECK(loaded.ok());
    const std::vector<float> got = elements(loaded.value().dissimilarities, parameters.n);
    if (plain.empty()) {
      plain = got;
      FUZZ_CHECK(loaded.value().labels.empty());
      continue;
    }
    FUZZ_CHECK(test_support::same_bits(got, plain));
    FUZZ_CHECK(loaded.value().labels == labels);
  }
  // The other shapes, from three objects on (a shorter triangle is a shorter file of values).
  if (n < 3) return;
  const Shape shapes[] = {Shape::semicolons,   Shape::quote_all,    Shape::phylip_diagonal,
                          Shape::mothur,       Shape::printed_dist, Shape::lower_values,
                          Shape::condensed,    Shape::npy_float32,  Shape::npy_float64_big_fortran,
                          Shape::npy_condensed};
  for (const Shape shape : shapes) {
    const bool npy = shape == Shape::npy_float32 || shape == Shape::npy_float64_big_fortran ||
                     shape == Shape::npy_condensed;
    parameters.matrix_file =
        scratch.write(npy ? "shape.npy" : "shape.txt", shaped(shape, plain, labels));
    // From the parameter file's dimension, and without one where the shape alone tells it:
    // not for values 1, 2, ... a line whose diagonal differs, nor for a condensed triangle as
    // long as a square.
    const std::int64_t pairs = static_cast<std::int64_t>(n * (n - 1) / 2);
    const auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(pairs)));
    const bool told =
        shape != Shape::lower_values && !(shape == Shape::condensed && root * root == pairs);
    for (const bool given : {true, false}) {
      if (!given && !told) continue;
      const textio::Outcome<textio::MatrixFile> surveyed = driver::survey_matrix(
          parameters.matrix_file, given ? std::optional<std::int32_t>(parameters.n) : std::nullopt);
      FUZZ_CHECK(surveyed.ok());
      FUZZ_CHECK(surveyed.value().objects() == parameters.n);
      textio::Outcome<driver::LoadedMatrix> loaded =
          driver::load_matrix(surveyed.value(), parameters.n);
      FUZZ_CHECK(loaded.ok());
      std::vector<float> got = elements(loaded.value().dissimilarities, parameters.n);
      // Element (1,1) of the loaded values is never 1 or 100 (those were converted), so no
      // shape converts them again.
      FUZZ_CHECK(test_support::same_bits(got, kept(shape, plain, n)));
      const bool named = shape == Shape::semicolons || shape == Shape::phylip_diagonal ||
                         shape == Shape::mothur || shape == Shape::printed_dist;
      FUZZ_CHECK(loaded.value().labels == (named ? labels : std::vector<std::string>()));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::silence_standard_output();
  FuzzInput input(data, size);
  driver::RunParameters parameters;
  parameters.n = input.take_byte() % kLargestDimension + 1;
  parameters.min_n1 = input.take_in_range(-3, kLargestDimension + 2);
  parameters.min_n2 = input.take_in_range(-3, kLargestDimension + 2);
  parameters.permutations = input.take_in_range(-1, 6);
  const std::int32_t seed = input.take_in_range(-32768, 32767);
  const std::uint8_t label_control = input.take_byte();
  const std::string label_bytes = input.take_bytes(label_control % 64);
  const std::string bytes = input.take_rest();
  parameters.matrix_file = scratch.write("matrix", bytes);

  const textio::Outcome<textio::MatrixFile> surveyed =
      textio::MatrixFile::survey(parameters.matrix_file, parameters.n);
  FUZZ_CHECK(surveyed.ok());
  if (surveyed.value().labels().empty()) {  // plain values, a grid or a triangle of values
    const std::int64_t value_count = surveyed.value().value_count();
    FUZZ_CHECK(value_count >= 0 && value_count <= static_cast<std::int64_t>(bytes.size()) + 1);
  } else {
    // The survey keeps no more labels than a layout of a few objects more than n holds.
    FUZZ_CHECK(surveyed.value().labels().size() <= static_cast<std::size_t>(parameters.n) + 2);
  }
  textio::Outcome<driver::LoadedMatrix> loaded = driver::load_matrix(parameters);
  if (!loaded.ok()) {
    check_failure(loaded.failure());
    return 0;
  }
  const std::int32_t n = parameters.n;
  const driver::LoadedMatrix& matrix = loaded.value();
  FUZZ_CHECK(matrix.labels.empty() || matrix.labels.size() == static_cast<std::size_t>(n));
  stats::SquareMatrix ranks(n);
  stats::rank_transform(matrix.dissimilarities, ranks, n);
  check_ranks(ranks, n);

  const std::vector<SplitResult> splits = scan(ranks, parameters, seed);
  check_splits(splits, parameters);
  const std::vector<SplitResult> again = scan(ranks, parameters, seed);
  FUZZ_CHECK(std::equal(splits.begin(), splits.end(), again.begin(), again.end(),
                        test_support::same_split));

  check_layouts(elements(matrix.dissimilarities, n), parameters, label_bytes,
                (label_control & 64) != 0);
  return 0;
}
