// Dissimilarities from tables: each method and transform on a small table worked out by hand,
// all of them against the values vegan 2.6-4 gives on its data sets, and the tables refused.
#include "stats/species_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "textio/table_file.h"

namespace orvanel::stats {
namespace {

namespace fs = std::filesystem;

// Values are taken row by row, so {1, 0, 3, 2, 1, 0} over 2 rows gives rows (1, 0, 3) and (2, 1,
// 0). The count of columns is found by integer division, so any remainder is dropped.
SpeciesTable table_of(std::int32_t rows, std::vector<double> values) {
  const auto columns = static_cast<std::int32_t>(values.size()) / rows;
  return SpeciesTable{rows, columns, std::move(values)};
}

// If prepare returns a problem, the EXPECT marks the test failed, and std::get then throws, which
// ends the test.
SpeciesDistances prepared(const SpeciesTable& table, DistanceMethod method,
                          TableTransform transform = TableTransform::none, bool binary = false) {
  auto result = SpeciesDistances::prepare(table, method, transform, binary);
  EXPECT_TRUE(std::holds_alternative<SpeciesDistances>(result));
  return std::get<SpeciesDistances>(std::move(result));
}

// x = (1, 0, 3) and y = (2, 1, 0); gower's ranges also take z = (0, 0, 6) into account.
const SpeciesTable kPair = table_of(2, {1, 0, 3, 2, 1, 0});
// z only widens gower's column ranges to 2, 1 and 6, so pair (0, 1) is (1/2 + 1/1 + 3/6) / 3 =
// 2/3.
const SpeciesTable kTriple = table_of(3, {1, 0, 3, 2, 1, 0, 0, 0, 6});

TEST(SpeciesDistance, EachMethodOnATableWorkedOutByHand) {
  const double ln2 = std::numbers::ln2;
  // Cao's value, worked out one species at a time and averaged over the three species. The
  // log(0.1) terms show zero counts entering as 0.1. For example, the second species, x = 0 and y
  // = 1, gives log(1.1/2) - log(0.1)/1.1.
  const double cao = (std::log(3.0) - ln2 - ln2 / 3 + std::log(1.1) - ln2 - std::log(0.1) / 1.1 +
                      std::log(3.1) - ln2 - (3 * std::log(0.1) + 0.1 * std::log(3.0)) / 3.1) /
                     3;
  // Cases use kPair unless they name a table. On kPair the differences are 1, 1 and 3: manhattan
  // is 5, euclidean sqrt(1+1+9), and bray 5 over the total 7.
  const struct {
    DistanceMethod method;
    double want;
    const SpeciesTable* table = &kPair;
  } cases[] = {
      {DistanceMethod::manhattan, 5},
      {DistanceMethod::euclidean, std::sqrt(11.0)},
      {DistanceMethod::canberra, 7.0 / 9},  // (1/3 + 1 + 1) / 3
      {DistanceMethod::clark, std::sqrt(19.0 / 27)},
      {DistanceMethod::bray, 5.0 / 7},
      {DistanceMethod::kulczynski, 17.0 / 24},  // 1 - 1/8 - 1/6
      {DistanceMethod::jaccard, 5.0 / 6},       // 2B / (1 + B)
      {DistanceMethod::gower, 2.0 / 3, &kTriple},
      {DistanceMethod::alt_gower, 5.0 / 3},
      {DistanceMethod::morisita, 0.6},  // lambdas 1/2 and 1/3
      {DistanceMethod::horn, 61.0 / 85},
      {DistanceMethod::binomial, (11 * ln2 - 3 * std::log(3.0)) / 3},
      {DistanceMethod::chao, 34.0 / 45},  // U = 1/4, V = 2/3 + 1/4
      {DistanceMethod::cao, cao},
      {DistanceMethod::chisq, std::sqrt(539.0 / 216)},
      {DistanceMethod::chord, std::sqrt(2 * (1 - 2 / std::sqrt(50.0)))},
      {DistanceMethod::hellinger, std::sqrt(2 * (1 - 1 / std::sqrt(6.0)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(method_name(c.method));
    const SpeciesDistances distances = prepared(*c.table, c.method);
    // The tolerance is relative, a few units of the last place of the wanted value. The pair must
    // also be the same in both orders.
    EXPECT_NEAR(distances.pair(0, 1), c.want, 1e-15 * c.want);
    EXPECT_EQ(distances.pair(0, 1), distances.pair(1, 0));
  }
}

// Every transform is measured through manhattan on kPair. The log cases show each positive value v
// becoming log2(v) + 1 while zeros stay 0. For example, x becomes (1, 0, log2 3 + 1), giving 1 + 1
// + log2 3 + 1 = 3 + log2 3.
TEST(SpeciesDistance, EachTransformOnATableWorkedOutByHand) {
  const struct {
    TableTransform transform;
    double want;  // manhattan
    SpeciesTable table = kPair;
  } cases[] = {
      {TableTransform::sqrt, std::sqrt(2.0) - 1 + 1 + std::sqrt(3.0)},
      {TableTransform::root4, std::pow(2.0, 0.25) - 1 + 1 + std::pow(3.0, 0.25)},
      {TableTransform::log, 3 + std::log2(3.0)},
      // Not whole numbers: divided by the smallest positive value 0.5 first.
      {TableTransform::log, 5 + std::log2(6.0), table_of(2, {0.5, 0, 3, 2, 1, 0})},
      {TableTransform::pa, 2},
      {TableTransform::total, 1.5},
      {TableTransform::max, 2.5},  // column maxima 2, 1, 3
      {TableTransform::hellinger, std::sqrt(2.0 / 3) - 0.5 + std::sqrt(1.0 / 3) + std::sqrt(0.75)},
      {TableTransform::wisconsin, 4.0 / 3},  // (1/3, 0, 2/3) and (1/2, 1/2, 0)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(transform_name(c.transform));
    EXPECT_NEAR(prepared(c.table, DistanceMethod::manhattan, c.transform).pair(0, 1), c.want,
                1e-15 * c.want);
  }
  // Binary makes the rows (1, 0, 1) and (1, 1, 0): bray is 2 differences over 4 presences, 0.5.
  EXPECT_EQ(prepared(kPair, DistanceMethod::bray, TableTransform::none, true).pair(0, 1), 0.5);
}

TEST(SpeciesDistance, NamesReadBack) {
  // The casts walk enum values 0 to 16 and 0 to 8, so each method and transform name must read
  // back as the same value.
  for (int k = 0; k < 17; ++k) {
    const auto method = static_cast<DistanceMethod>(k);
    EXPECT_EQ(method_from_name(method_name(method)), method);
  }
  for (int k = 0; k < 9; ++k) {
    const auto transform = static_cast<TableTransform>(k);
    EXPECT_EQ(transform_from_name(transform_name(transform)), transform);
  }
  // A name spelled in other case, and names outside the known set, are refused.
  EXPECT_FALSE(method_from_name("Bray"));
  EXPECT_FALSE(method_from_name("raup"));
  EXPECT_FALSE(transform_from_name("chi.square"));
}

TEST(SpeciesDistance, NegativeValuesWhereTheyAreNotAllowed) {
  // The rows are (1, 2, 3) and (-0.5, 1, -2). The refusal names the first negative, -0.5, at
  // one-based row 2 and column 1, not the -2 in column 3.
  const SpeciesTable table = table_of(2, {1, 2, 3, -0.5, 1, -2});
  const struct {
    DistanceMethod method;
    TableTransform transform;
    bool binary;
    bool refused;
    bool by_transform;
  } cases[] = {
      {DistanceMethod::bray, TableTransform::none, false, true, false},
      {DistanceMethod::bray, TableTransform::sqrt, false, true, true},
      {DistanceMethod::euclidean, TableTransform::total, false, true, true},
      {DistanceMethod::euclidean, TableTransform::none, false, false, false},
      {DistanceMethod::gower, TableTransform::none, false, false, false},
      {DistanceMethod::canberra, TableTransform::none, false, false, false},
      {DistanceMethod::bray, TableTransform::none, true, false, false},
      {DistanceMethod::bray, TableTransform::pa, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(method_name(c.method)) + " " +
                 std::string(transform_name(c.transform)));
    const auto result = SpeciesDistances::prepare(table, c.method, c.transform, c.binary);
    const auto* problem = std::get_if<TableProblem>(&result);
    ASSERT_EQ(problem != nullptr, c.refused);
    // Only a refusal carries a NegativeValue to check.
    if (!c.refused) continue;
    const auto& negative = std::get<NegativeValue>(*problem);
    EXPECT_EQ(negative.row, 2);
    EXPECT_EQ(negative.column, 1);
    EXPECT_EQ(negative.value, -0.5);
    EXPECT_EQ(negative.by_transform, c.by_transform);
  }
}

TEST(SpeciesDistance, RowsOfZerosWhereTheMethodHasNoValue) {
  // Four rows of two: (1, 2), (0, 0), (3, 1), (0, 0). Rows 2 and 4 are all zero, and pair (1, 3)
  // joins those two rows.
  const SpeciesTable table = table_of(4, {1, 2, 0, 0, 3, 1, 0, 0});
  for (int k = 0; k < 17; ++k) {
    const auto method = static_cast<DistanceMethod>(k);
    SCOPED_TRACE(method_name(method));
    const auto result = SpeciesDistances::prepare(table, method, TableTransform::none, false);
    const bool defined = method == DistanceMethod::manhattan ||
                         method == DistanceMethod::euclidean || method == DistanceMethod::gower ||
                         method == DistanceMethod::chisq;
    if (defined) {
      const auto& distances = std::get<SpeciesDistances>(result);
      EXPECT_FALSE(std::isnan(distances.pair(1, 3)));
    } else {
      // Every other method refuses the table and names the zero rows one-based, as {2, 4}.
      EXPECT_EQ(std::get<EmptyRows>(std::get<TableProblem>(result)).rows,
                (std::vector<std::int32_t>{2, 4}));
    }
  }
  // A single individual leaves Morisita's lambda undefined: the pair is NaN, never a number.
  const SpeciesDistances morisita = prepared(table_of(2, {1, 0, 2, 3}), DistanceMethod::morisita);
  EXPECT_TRUE(std::isnan(morisita.pair(0, 1)));
}

TEST(SpeciesDistance, SideBySideLanesEqualSinglePairs) {
  // 11 rows: a block of eight and a part block, whose lanes repeat the last row.
  std::vector<double> values;
  // Multiples of 0.5 from 0 to 6, mixed by the prime step. Methods that refuse the table are
  // skipped below.
  for (int k = 0; k < 11 * 5; ++k) values.push_back((k * 7919 % 13) * 0.5);
  const SpeciesTable table = table_of(11, values);
  for (int k = 0; k < 17; ++k) {
    const auto method = static_cast<DistanceMethod>(k);
    SCOPED_TRACE(method_name(method));
    const auto result = SpeciesDistances::prepare(table, method, TableTransform::none, false);
    if (!std::holds_alternative<SpeciesDistances>(result)) continue;
    const auto& distances = std::get<SpeciesDistances>(result);
    // lanes fills out[lane] with the distance between row first + lane and row other, as the
    // comparison with pair shows.
    std::array<double, kDistanceLanes> out{};
    for (std::int32_t first = 0; first < 11; first += kDistanceLanes) {
      // other reaches the last row that some lane of the block lies above. For example, with first
      // = 8, lane 2 (row 10) is compared up to other = 9.
      for (std::int32_t other = 0; other < first + kDistanceLanes - 1 && other < 11; ++other) {
        distances.lanes(first, other, out);
        for (std::int32_t lane = 0; lane < kDistanceLanes && first + lane < 11; ++lane) {
          // Only pairs whose lane row lies below other's row are compared. Lanes past row 10 are
          // never read, since the bound on the inner loop stops before them.
          if (first + lane <= other) continue;
          EXPECT_EQ(out[static_cast<std::size_t>(lane)], distances.pair(first + lane, other));
        }
      }
    }
  }
}

// One column of a reference file: "bray", "binary bray", "sqrt bray".
struct Variant {
  DistanceMethod method;
  TableTransform transform = TableTransform::none;
  bool binary = false;
};

// The words before the first blank say binary or a transform, and the rest names the method. For
// example, "sqrt bray" gives transform sqrt, and "binary bray" gives binary with no transform.
Variant variant_of(const std::string& name) {
  Variant variant;
  const std::size_t blank = name.find(' ');
  const std::string method = blank == std::string::npos ? name : name.substr(blank + 1);
  if (blank != std::string::npos) {
    const std::string first = name.substr(0, blank);
    variant.binary = first == "binary";
    if (!variant.binary) variant.transform = *transform_from_name(first);
  }
  variant.method = *method_from_name(method);
  return variant;
}

// Commas split the line with no quoting, so no cell of a reference file may hold a comma.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
  return cells;
}

TEST(SpeciesDistance, EqualToVeganOnItsDataSets) {
  const fs::path data = fs::path(ORVANEL_SOURCE_DIR) / "tests" / "data" / "species";
  const struct {
    const char* set;
    std::int32_t rows;
  } sets[] = {{"dune", 20}, {"varespec", 24}, {"BCI", 25}, {"mite", 30}};
  for (const auto& set : sets) {
    SCOPED_TRACE(set.set);
    const textio::Outcome<textio::TableFile> table =
        textio::read_table_file((data / (std::string(set.set) + ".csv")).string(), set.rows);
    ASSERT_TRUE(table.ok()) << table.failure().message;
    std::ifstream reference(data / (std::string(set.set) + "-reference.csv"));
    std::string line;
    // The header's first two cells are the row numbers i and j. Each further cell names one
    // variant, hence the columns from 2 onwards.
    std::getline(reference, line);
    const std::vector<std::string> names = split(line);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(reference, line)) rows.push_back(split(line));
    // One line per unordered pair: 20 rows give 20 * 19 / 2 = 190 lines.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(set.rows * (set.rows - 1) / 2));
    for (std::size_t column = 2; column < names.size(); ++column) {
      SCOPED_TRACE(names[column]);
      const Variant variant = variant_of(names[column]);
      const auto result = SpeciesDistances::prepare(table.value().table, variant.method,
                                                    variant.transform, variant.binary);
      ASSERT_TRUE(std::holds_alternative<SpeciesDistances>(result));
      const auto& distances = std::get<SpeciesDistances>(result);
      for (const std::vector<std::string>& row : rows) {
        // The reference numbers rows from 1; pair takes them from 0.
        const std::int32_t i = std::stoi(row[0]) - 1;
        const std::int32_t j = std::stoi(row[1]) - 1;
        const double got = distances.pair(i, j);
        // "NA" marks a pair without a value in the reference, and here it must be NaN.
        if (row[column] == "NA") {
          EXPECT_TRUE(std::isnan(got)) << i + 1 << "," << j + 1;
          continue;
        }
        const double want = std::stod(row[column]);
        // The tolerance is relative to the wanted value, so a wanted 0 must be met exactly.
        EXPECT_LE(std::fabs(got - want), 1e-12 * std::fabs(want)) << i + 1 << "," << j + 1;
      }
    }
  }
}

}  // namespace
}  // namespace orvanel::stats
