// Matrix file loading: the counting pass, the size check and the reading pass.
#include "driver/matrix_loading.h"

#include <new>
#include <stdexcept>
#include <string>

#include "platform/resources.h"
#include "textio/result_file.h"

namespace orvanel::driver {

textio::Outcome<textio::MatrixFile> survey_matrix(const std::string& name,
                                                  std::optional<std::int32_t> n) {
  // Allocation failures while surveying, bad_alloc or length_error, are caught and end in the
  // memory line below instead of escaping.
  try {
    textio::Outcome<textio::MatrixFile> surveyed = textio::MatrixFile::survey(name, n);
    // A file that opens but whose values do not fit the dimension fails with the size-mismatch
    // line before anything is read.
    if (surveyed.ok() && !surveyed.value().fits()) return textio::size_mismatch();
    return surveyed;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // Without a dimension, the cells of a line are kept while its layout is learnt: a matrix
  // written on one line holds them all.
  return textio::Failure{"Error: not enough memory to read the matrix file"};
}

textio::Outcome<LoadedMatrix> load_matrix(const RunParameters& parameters,
                                          std::uint64_t bytes_per_element) {
  const textio::Outcome<textio::MatrixFile> surveyed =
      survey_matrix(parameters.matrix_file, parameters.n);
  if (!surveyed.ok()) return surveyed.failure();
  return load_matrix(surveyed.value(), parameters.n, bytes_per_element);
}

textio::Outcome<LoadedMatrix> load_matrix(const textio::MatrixFile& file, std::int32_t n,
                                          std::uint64_t bytes_per_element) {
  // The need is checked before allocating, so a dimension too large fails with the same line an
  // allocation failure gives; with the default 12 bytes per element, n = 10000 needs 1.2e9 bytes.
  if (run_memory_need(n, bytes_per_element) > platform::obtainable_memory()) return no_memory(n);
  textio::Outcome<stats::SquareMatrix> created = create_matrix(n);
  if (!created.ok()) return created.failure();
  LoadedMatrix loaded{std::move(created.value()), file.labels(), {}};
  stats::SquareMatrix& matrix = loaded.dissimilarities;
  // Counted in size_t: n = 50000 gives 2.5e9 elements, beyond a 32-bit int.
  const auto elements = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  if (std::optional<textio::Failure> failure = file.read({matrix.data(), elements}))
    return *failure;
  // Values beyond the first n*n are not an error, only a warning.
  if (file.has_extra_values()) {
    loaded.notices.push_back("Warning: the matrix file holds " +
                             std::to_string(file.value_count()) + " values; the first " +
                             std::to_string(elements) + " were read");
  }
  if (std::optional<std::string> notice = convert_similarities(matrix, n)) {
    loaded.notices.push_back(std::move(*notice));
  }
  return loaded;
}

std::optional<std::string> convert_similarities(stats::SquareMatrix& dissimilarities,
                                                std::int32_t n) {
  const float corner = dissimilarities(1, 1);
  if (corner == 0.0f) return std::nullopt;
  // Any other nonzero corner leaves the matrix as read, with a warning.
  if (corner != 1.0f && corner != 100.0f) {
    return "Warning: element (1,1) of the matrix is " + textio::single_cell(corner) +
           ", not 0; it was read as dissimilarities";
  }
  // Each x becomes corner - x in double, then float: with corner 100, 37.5 becomes 62.5 and the
  // corner itself becomes 0.
  const double whole = corner;
  for (std::int32_t i = 1; i <= n; ++i) {
    for (std::int32_t j = 1; j <= n; ++j) {
      dissimilarities(i, j) =
          static_cast<float>(whole - static_cast<double>(dissimilarities(i, j)));
    }
  }
  // Similarities on a scale of 1 are converted without a line.
  if (corner == 1.0f) return std::nullopt;
  return "Note: element (1,1) is 100: the matrix was read as similarities in percent and turned "
         "into dissimilarities (100 - x)";
}

}  // namespace orvanel::driver
