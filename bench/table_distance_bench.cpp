// Dissimilarities from a table, timed: the fill of the whole matrix with bray on 1 and 2
// threads (checked to give the same bytes), then every method on the first rows, one thread,
// in nanoseconds per pair and variable. Run by table_distance_bench.sh beside scipy and vegan.
//
//   orvanel_table_distance_bench TABLE ROWS [METHOD-ROWS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <variant>

#include "driver/table_loading.h"
#include "textio/table_file.h"

namespace {

using namespace orvanel;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's CPU time in seconds, all threads.
double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

stats::SpeciesDistances prepared(const stats::SpeciesTable& table, stats::DistanceMethod method) {
  auto result = stats::SpeciesDistances::prepare(table, method, stats::TableTransform::none, false);
  if (!std::holds_alternative<stats::SpeciesDistances>(result)) {
    std::fprintf(stderr, "the table has a problem for %s\n", stats::method_name(method).data());
    std::exit(1);
  }
  return std::get<stats::SpeciesDistances>(std::move(result));
}

// Seconds for one fill of the matrix: by the wall clock, and the CPU time of all threads.
struct FillTime {
  double wall;
  double cpu;
};
FillTime timed_fill(const stats::SpeciesDistances& distances, stats::SquareMatrix& matrix,
                    std::int32_t threads) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = cpu_seconds();
  driver::fill_dissimilarities(distances, matrix, threads);
  return {seconds_since(start), cpu_seconds() - cpu_start};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TABLE ROWS [METHOD-ROWS]\n", argv[0]);
    return 2;
  }
  const auto rows = static_cast<std::int32_t>(std::atoi(argv[2]));
  const std::int32_t method_rows = argc > 3 ? std::atoi(argv[3]) : 2000;
  const auto start = std::chrono::steady_clock::now();
  textio::Outcome<textio::TableFile> read = textio::read_table_file(argv[1], rows);
  if (!read.ok()) {
    std::fprintf(stderr, "%s\n", read.failure().message.c_str());
    return 1;
  }
  const stats::SpeciesTable& table = read.value().table;
  std::printf("read %d x %d table: %.2f s\n", table.rows, table.columns, seconds_since(start));

  const stats::SpeciesDistances bray = prepared(table, stats::DistanceMethod::bray);
  stats::SquareMatrix one(rows);
  stats::SquareMatrix two(rows);
  const FillTime t1 = timed_fill(bray, one, 1);
  const FillTime t2 = timed_fill(bray, two, 2);
  const auto elements = static_cast<std::size_t>(rows) * static_cast<std::size_t>(rows);
  const bool same = std::memcmp(one.data(), two.data(), elements * sizeof(float)) == 0;
  std::printf(
      "bray fill, wall (CPU) seconds: 1 thread %.2f (%.2f), 2 threads %.2f (%.2f); "
      "same bytes: %s\n",
      t1.wall, t1.cpu, t2.wall, t2.cpu, same ? "yes" : "NO");

  stats::SpeciesTable part = table;
  part.rows = std::min(method_rows, rows);
  part.values.resize(static_cast<std::size_t>(part.rows) * static_cast<std::size_t>(part.columns));
  const double pair_variables = 0.5 * part.rows * (part.rows - 1.0) * part.columns;
  stats::SquareMatrix matrix(part.rows);
  std::printf("one thread, %d x %d rows: CPU ns per pair and variable\n", part.rows, part.columns);
  for (int k = 0; k < 17; ++k) {
    const auto method = static_cast<stats::DistanceMethod>(k);
    const FillTime t = timed_fill(prepared(part, method), matrix, 1);
    std::printf("  %-10s %7.3f\n", stats::method_name(method).data(), t.cpu * 1e9 / pair_variables);
  }
  return 0;
}
