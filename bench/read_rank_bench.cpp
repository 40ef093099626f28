// The time to read a matrix file and to rank its pairs, as the default run does them: the
// survey with its counting pass, the reading pass, and the ranking, each timed on its own.
//
//   orvanel_read_rank_bench FILE [REPEATS]
//
// Prints one line per step with the fastest of REPEATS (default 3) times, in seconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "driver/matrix_loading.h"
#include "stats/rank_transform.h"

namespace {

using orvanel::driver::LoadedMatrix;

template <class Work>
double seconds_of(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  double survey = std::numeric_limits<double>::infinity();
  double read = survey;
  double rank = survey;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    std::optional<orvanel::textio::Outcome<orvanel::textio::MatrixFile>> surveyed;
    survey = std::min(survey, seconds_of([&] {
                        surveyed.emplace(orvanel::driver::survey_matrix(name, std::nullopt));
                      }));
    if (!surveyed->ok()) {
      std::fprintf(stderr, "%s\n", surveyed->failure().message.c_str());
      return 1;
    }
    const auto n = static_cast<std::int32_t>(surveyed->value().objects());
    std::optional<orvanel::textio::Outcome<LoadedMatrix>> loaded;
    read = std::min(read, seconds_of([&] {
                      loaded.emplace(orvanel::driver::load_matrix(surveyed->value(), n));
                    }));
    if (!loaded->ok()) {
      std::fprintf(stderr, "%s\n", loaded->failure().message.c_str());
      return 1;
    }
    orvanel::stats::SquareMatrix ranks(n);
    rank = std::min(rank, seconds_of([&] {
                      orvanel::stats::rank_transform(loaded->value().dissimilarities, ranks, n);
                    }));
  }
  std::printf("survey %.3f\nread %.3f\nrank %.3f\n", survey, read, rank);
  return 0;
}
