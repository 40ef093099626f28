// The transforms and distance methods on tables of samples by variables.
//
// Every method sums its terms column by column, in column order, for one pair at a time, as
// the reference definitions do; the kernel runs kDistanceLanes pairs side by side (one row
// against kDistanceLanes others), which changes the speed but not a single operation of a pair.
#include "stats/species_distance.h"

#include "stats/absolute_differences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace orvanel::stats {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// Dissimilarities below this are rounding noise and taken as 0.
constexpr double kZap = 1e-15;

constexpr std::array<std::string_view, 17> kMethodNames = {
    "manhattan", "euclidean", "canberra", "clark",    "bray",     "kulczynski",
    "jaccard",   "gower",     "altGower", "morisita", "horn",     "binomial",
    "chao",      "cao",       "chisq",    "chord",    "hellinger"};
constexpr std::array<std::string_view, 9> kTransformNames = {
    "none", "sqrt", "root4", "log", "pa", "total", "max", "hellinger", "wisconsin"};

// a / b as IEEE arithmetic gives it, without dividing by zero: a zero divisor gives NaN for a
// zero or NaN dividend, else an infinity.
double divide(double a, double b) {
  if (b != 0.0) return a / b;
  if (a == 0.0 || std::isnan(a)) return kNaN;
  return (a > 0.0) == !std::signbit(b) ? kInfinity : -kInfinity;
}

// A sum with its rounding errors carried along (Neumaier): the correctly rounded total in all
// but contrived cases, as an extended-precision accumulator gives it.
class CompensatedSum {
 public:
  void add(double x) {
    const double t = sum_ + x;
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0.0;
  double compensation_ = 0.0;
};

// What a method's finishing step reads besides its sums: the two rows' terms (the lane's row
// first) and the table's width.
struct PairContext {
  double sum1, second1, sum2, second2;
  std::int32_t columns;
};

// Each method: kSums sums per pair, add() for one column's pair of values (x1 from the lane's
// row, x2 from the other row), finish() for the dissimilarity.
template <std::size_t N>
using Sums = std::array<double, N>;

struct Manhattan {
  static constexpr std::size_t kSums = 1;
  static constexpr bool kAbsoluteDifferences = true;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += std::fabs(x1 - x2); }
  static double finish(const Sums<1>& s, const PairContext&) { return s[0]; }
};

struct Euclidean {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) {
    const double d = x1 - x2;
    s[0] += d * d;
  }
  static double finish(const Sums<1>& s, const PairContext&) { return std::sqrt(s[0]); }
};

struct Canberra {
  static constexpr std::size_t kSums = 2;
  static void add(Sums<2>& s, double x1, double x2) {
    if (x1 != 0.0 || x2 != 0.0) {
      s[1] += 1.0;
      s[0] += std::fabs(x1 - x2) / (std::fabs(x1) + std::fabs(x2));
    }
  }
  static double finish(const Sums<2>& s, const PairContext&) { return divide(s[0], s[1]); }
};

struct Clark {
  static constexpr std::size_t kSums = 2;
  static void add(Sums<2>& s, double x1, double x2) {
    if (x1 != 0.0 || x2 != 0.0) {
      s[1] += 1.0;
      const double t = divide(x1 - x2, x1 + x2);
      s[0] += t * t;
    }
  }
  static double finish(const Sums<2>& s, const PairContext&) {
    return std::sqrt(divide(s[0], s[1]));
  }
};

// The total of both rows is the sum of their own totals.
struct Bray {
  static constexpr std::size_t kSums = 1;
  static constexpr bool kAbsoluteDifferences = true;
  static void add(Sums<1>& s, double x1, double x2) { Manhattan::add(s, x1, x2); }
  static double finish(const Sums<1>& s, const PairContext& pair) {
    return divide(s[0], pair.sum1 + pair.sum2);
  }
};

struct Jaccard {
  static constexpr std::size_t kSums = 1;
  static constexpr bool kAbsoluteDifferences = true;
  static void add(Sums<1>& s, double x1, double x2) { Manhattan::add(s, x1, x2); }
  static double finish(const Sums<1>& s, const PairContext& pair) {
    const double bray = Bray::finish(s, pair);
    return 2 * bray / (1 + bray);
  }
};

struct Kulczynski {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += x1 < x2 ? x1 : x2; }
  static double finish(const Sums<1>& s, const PairContext& pair) {
    const double sim = s[0];
    const double dist = 1 - divide(sim, pair.sum1) / 2 - divide(sim, pair.sum2) / 2;
    return dist < 0 ? 0 : dist;
  }
};

// On values standardised to the range 0..1 per column.
struct Gower {
  static constexpr std::size_t kSums = 1;
  static constexpr bool kAbsoluteDifferences = true;
  static void add(Sums<1>& s, double x1, double x2) { Manhattan::add(s, x1, x2); }
  static double finish(const Sums<1>& s, const PairContext& pair) {
    return divide(s[0], pair.columns);
  }
};

// Gower's distance without the columns where both are absent.
struct AltGower {
  static constexpr std::size_t kSums = 2;
  static void add(Sums<2>& s, double x1, double x2) {
    if (x1 > 0.0 || x2 > 0.0) {
      s[0] += std::fabs(x1 - x2);
      s[1] += 1.0;
    }
  }
  static double finish(const Sums<2>& s, const PairContext&) { return divide(s[0], s[1]); }
};

// second: the row's sum of x (x - 1).
struct Morisita {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += x1 * x2; }
  static double finish(const Sums<1>& s, const PairContext& p) {
    const double lambda1 = divide(divide(p.second1, p.sum1), p.sum1 - 1);
    const double lambda2 = divide(divide(p.second2, p.sum2), p.sum2 - 1);
    const double dist = 1 - divide(divide(divide(2 * s[0], lambda1 + lambda2), p.sum1), p.sum2);
    return dist < 0 ? 0 : dist;
  }
};

// second: the row's sum of squares.
struct Horn {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += x1 * x2; }
  static double finish(const Sums<1>& s, const PairContext& p) {
    const double d1 = divide(divide(p.second1, p.sum1), p.sum1);
    const double d2 = divide(divide(p.second2, p.sum2), p.sum2);
    const double dist = 1 - divide(divide(divide(2 * s[0], d1 + d2), p.sum1), p.sum2);
    return dist < 0 ? 0 : dist;
  }
};

// The binomial deviance of the two rows' shares of each variable.
struct Binomial {
  static constexpr std::size_t kSums = 2;
  static void add(Sums<2>& s, double x1, double x2) {
    const double nk = x1 + x2;
    if (nk == 0.0) return;
    const double log_nk = std::log(nk);
    const double t1 = x1 > 0 ? x1 * (std::log(x1) - log_nk) : 0;
    const double t2 = x2 > 0 ? x2 * (std::log(x2) - log_nk) : 0;
    s[0] += (t1 + t2 + nk * std::numbers::ln2) / nk;
    s[1] += 1.0;
  }
  static double finish(const Sums<2>& s, const PairContext&) {
    if (s[1] == 0.0) return kNaN;
    return s[0] < 0 ? 0 : s[0];
  }
};

// Chao's abundance-based Jaccard, with the estimate of unseen shared species.
struct Chao {
  enum : std::size_t { share1, share2, share1_once2, share2_once1, once1, twice1, once2, twice2 };
  static constexpr std::size_t kSums = 8;
  static bool near(double x, double value) { return std::fabs(x - value) < 0.01; }
  static void add(Sums<8>& s, double x1, double x2) {
    if (!(x1 > 0 && x2 > 0)) return;
    s[share1] += x1;
    s[share2] += x2;
    if (near(x2, 1)) {
      s[share1_once2] += x1;
      s[once2] += 1;
    } else if (near(x2, 2)) {
      s[twice2] += 1;
    }
    if (near(x1, 1)) {
      s[share2_once1] += x2;
      s[once1] += 1;
    } else if (near(x1, 2)) {
      s[twice1] += 1;
    }
  }
  // One side's share of the shared species, with the unseen part added.
  static double share(double shared, double total, double other_total, double shared_once,
                      double once, double twice) {
    double u = divide(shared, total);
    if (shared_once > 0) {
      u += divide(other_total - 1, other_total) * std::max(once, 1.0) / std::max(twice, 1.0) / 2.0 *
           divide(shared_once, total);
    }
    return u > 1 ? 1 : u;
  }
  static double finish(const Sums<8>& s, const PairContext& p) {
    const double u = share(s[share1], p.sum1, p.sum2, s[share1_once2], s[once2], s[twice2]);
    const double v = share(s[share2], p.sum2, p.sum1, s[share2_once1], s[once1], s[twice1]);
    if (u <= 0 || v <= 0) return 1;
    const double dist = 1 - divide(u * v, u + v - u * v);
    return dist < 0 ? 0 : dist;
  }
};

// Cao's index, natural logarithms, zeros taken as 0.1.
struct Cao {
  static constexpr std::size_t kSums = 2;
  static void add(Sums<2>& s, double x1, double x2) {
    if (x1 == 0.0 && x2 == 0.0) return;
    const double y1 = x1 < 0.1 ? 0.1 : x1;
    const double y2 = x2 < 0.1 ? 0.1 : x2;
    const double t1 = y1 + y2;
    const double t2 = y1 * std::log(y2) + y2 * std::log(y1);
    s[0] += std::log(t1) - std::numbers::ln2 - t2 / t1;
    s[1] += 1.0;
  }
  static double finish(const Sums<2>& s, const PairContext&) {
    if (s[1] == 0.0) return kNaN;
    return (s[0] < 0 ? 0 : s[0]) / s[1];
  }
};

// sqrt(2 (1 - cp / sqrt(ss1 ss2))), the chord distance from cross products and sums of squares;
// rows that point the same way give 0 where rounding takes the cosine past 1.
double chord_from_products(double cp, double ss1, double ss2) {
  const double dist = 2.0 * (1.0 - divide(cp, std::sqrt(ss1 * ss2)));
  return dist < 0 ? 0 : std::sqrt(dist);
}

// second: the row's sum of squares.
struct Chord {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += x1 * x2; }
  static double finish(const Sums<1>& s, const PairContext& p) {
    return chord_from_products(s[0], p.second1, p.second2);
  }
};

// The chord distance of the square roots, from the rows' sums.
struct Hellinger {
  static constexpr std::size_t kSums = 1;
  static void add(Sums<1>& s, double x1, double x2) { s[0] += std::sqrt(x1 * x2); }
  static double finish(const Sums<1>& s, const PairContext& p) {
    return chord_from_products(s[0], p.sum1, p.sum2);
  }
};

double zap(double d) { return d < kZap ? 0.0 : d; }

// Whether the method's only sum is that of |x1 - x2|.
template <class Method>
concept AbsoluteDifferences = requires {
  Method::kAbsoluteDifferences;
};

template <class Method>
void kernel_lanes(const double* block, const double* other, const double* lane_sums,
                  const double* lane_seconds, const PairContext& context,
                  std::array<double, kDistanceLanes>& out) {
  std::array<Sums<Method::kSums>, kDistanceLanes> sums{};
  if constexpr (AbsoluteDifferences<Method>) {
    std::array<double, kDistanceLanes> totals{};
    absolute_difference_lanes(block, other, context.columns, totals);
    for (std::size_t lane = 0; lane < kDistanceLanes; ++lane) sums[lane][0] = totals[lane];
  } else {
    for (std::int32_t c = 0; c < context.columns; ++c) {
      const double x2 = other[c];
      const double* x1 = block + static_cast<std::ptrdiff_t>(c) * kDistanceLanes;
      for (std::size_t lane = 0; lane < kDistanceLanes; ++lane) {
        Method::add(sums[lane], x1[lane], x2);
      }
    }
  }
  for (std::size_t lane = 0; lane < kDistanceLanes; ++lane) {
    PairContext pair = context;
    pair.sum1 = lane_sums[lane];
    pair.second1 = lane_seconds[lane];
    out[lane] = zap(Method::finish(sums[lane], pair));
  }
}

template <class Method>
double kernel_pair(const double* row, const double* other, const PairContext& pair) {
  Sums<Method::kSums> sums{};
  for (std::int32_t c = 0; c < pair.columns; ++c) Method::add(sums, row[c], other[c]);
  return zap(Method::finish(sums, pair));
}

// Calls `f` with the method's type.
template <typename F>
decltype(auto) with_method(DistanceMethod method, F&& f) {
  switch (method) {
    case DistanceMethod::manhattan:
      return f(Manhattan{});
    case DistanceMethod::euclidean:
    case DistanceMethod::chisq:
      return f(Euclidean{});
    case DistanceMethod::chord:
      return f(Chord{});
    case DistanceMethod::hellinger:
      return f(Hellinger{});
    case DistanceMethod::canberra:
      return f(Canberra{});
    case DistanceMethod::clark:
      return f(Clark{});
    case DistanceMethod::bray:
      return f(Bray{});
    case DistanceMethod::kulczynski:
      return f(Kulczynski{});
    case DistanceMethod::jaccard:
      return f(Jaccard{});
    case DistanceMethod::gower:
      return f(Gower{});
    case DistanceMethod::alt_gower:
      return f(AltGower{});
    case DistanceMethod::morisita:
      return f(Morisita{});
    case DistanceMethod::horn:
      return f(Horn{});
    case DistanceMethod::binomial:
      return f(Binomial{});
    case DistanceMethod::chao:
      return f(Chao{});
    case DistanceMethod::cao:
      break;
  }
  return f(Cao{});
}

bool transform_needs_positive(TableTransform transform) {
  return transform != TableTransform::none && transform != TableTransform::pa;
}

bool method_takes_negative(DistanceMethod method) {
  return method == DistanceMethod::manhattan || method == DistanceMethod::euclidean ||
         method == DistanceMethod::canberra || method == DistanceMethod::gower ||
         method == DistanceMethod::chord;
}

// Methods that have a value for a row of zeros against any other row.
bool method_takes_empty_rows(DistanceMethod method) {
  return method == DistanceMethod::manhattan || method == DistanceMethod::euclidean ||
         method == DistanceMethod::gower || method == DistanceMethod::chisq;
}

void presence_absence(SpeciesTable& table) {
  for (double& x : table.values) x = x > 0 ? 1.0 : 0.0;
}

// Each row divided by its total (a zero total leaves the row as it is).
void divide_by_row_totals(SpeciesTable& table) {
  for (std::int32_t r = 0; r < table.rows; ++r) {
    CompensatedSum total;
    for (std::int32_t c = 0; c < table.columns; ++c) total.add(table(r, c));
    const double divisor = std::max(kEpsilon, total.value());
    for (std::int32_t c = 0; c < table.columns; ++c) table(r, c) /= divisor;
  }
}

// Each column divided by its largest value.
void divide_by_column_maxima(SpeciesTable& table) {
  std::vector<double> maxima(static_cast<std::size_t>(table.columns), kEpsilon);
  for (std::int32_t r = 0; r < table.rows; ++r) {
    for (std::int32_t c = 0; c < table.columns; ++c) {
      double& m = maxima[static_cast<std::size_t>(c)];
      m = std::max(m, table(r, c));
    }
  }
  for (std::int32_t r = 0; r < table.rows; ++r) {
    for (std::int32_t c = 0; c < table.columns; ++c)
      table(r, c) /= maxima[static_cast<std::size_t>(c)];
  }
}

// log2(x) + 1 for x > 0; values that are not all whole numbers are first divided by the
// smallest positive one, so that it becomes 1.
void take_logarithms(SpeciesTable& table) {
  const bool whole = std::all_of(table.values.begin(), table.values.end(), [](double x) {
    return std::fabs(x) <= std::numeric_limits<std::int32_t>::max() && x == std::trunc(x);
  });
  if (!whole) {
    double smallest = kInfinity;
    for (const double x : table.values) {
      if (x > 0) smallest = std::min(smallest, x);
    }
    for (double& x : table.values) x /= smallest;
  }
  for (double& x : table.values) {
    if (x > 0) x = std::log2(x) + 1;
  }
}

void apply_transform(SpeciesTable& table, TableTransform transform) {
  switch (transform) {
    case TableTransform::none:
      return;
    case TableTransform::sqrt:
      for (double& x : table.values) x = std::sqrt(x);
      return;
    case TableTransform::root4:
      for (double& x : table.values) x = std::pow(x, 0.25);
      return;
    case TableTransform::log:
      take_logarithms(table);
      return;
    case TableTransform::pa:
      presence_absence(table);
      return;
    case TableTransform::total:
      divide_by_row_totals(table);
      return;
    case TableTransform::max:
      divide_by_column_maxima(table);
      return;
    case TableTransform::hellinger:
      divide_by_row_totals(table);
      for (double& x : table.values) x = std::sqrt(x);
      return;
    case TableTransform::wisconsin:
      divide_by_column_maxima(table);
      divide_by_row_totals(table);
      return;
  }
}

// Each column to the range 0..1: less its minimum, over its range (Gower's standardisation).
// A constant column becomes zeros when no value is negative.
void standardise_ranges(SpeciesTable& table) {
  const double smallest =
      table.values.empty() ? 0.0 : *std::min_element(table.values.begin(), table.values.end());
  const double floor = smallest < 0 ? smallest : kEpsilon;
  for (std::int32_t c = 0; c < table.columns; ++c) {
    double low = kInfinity;
    double high = -kInfinity;
    for (std::int32_t r = 0; r < table.rows; ++r) {
      low = std::min(low, table(r, c));
      high = std::max(high, table(r, c));
    }
    const double range = std::max(floor, high - low);
    for (std::int32_t r = 0; r < table.rows; ++r) table(r, c) = divide(table(r, c) - low, range);
  }
}

// The chi-square standardisation: sqrt(total) x over (row total times sqrt(column total)).
void standardise_chi_square(SpeciesTable& table) {
  std::vector<CompensatedSum> column_totals(static_cast<std::size_t>(table.columns));
  std::vector<double> row_totals(static_cast<std::size_t>(table.rows));
  CompensatedSum total;
  for (std::int32_t r = 0; r < table.rows; ++r) {
    CompensatedSum row_total;
    for (std::int32_t c = 0; c < table.columns; ++c) {
      row_total.add(table(r, c));
      column_totals[static_cast<std::size_t>(c)].add(table(r, c));
      total.add(table(r, c));
    }
    row_totals[static_cast<std::size_t>(r)] = std::max(kEpsilon, row_total.value());
  }
  const double root_total = std::sqrt(total.value());
  std::vector<double> column_roots;
  for (const CompensatedSum& t : column_totals) {
    column_roots.push_back(std::sqrt(std::max(kEpsilon, t.value())));
  }
  for (std::int32_t r = 0; r < table.rows; ++r) {
    for (std::int32_t c = 0; c < table.columns; ++c) {
      table(r, c) =
          root_total * table(r, c) /
          (row_totals[static_cast<std::size_t>(r)] * column_roots[static_cast<std::size_t>(c)]);
    }
  }
}

void standardise_for(SpeciesTable& table, DistanceMethod method) {
  switch (method) {
    case DistanceMethod::gower:
      standardise_ranges(table);
      return;
    case DistanceMethod::chisq:
      standardise_chi_square(table);
      return;
    default:
      return;
  }
}

std::optional<NegativeValue> first_negative(const SpeciesTable& table, DistanceMethod method,
                                            TableTransform transform, bool binary) {
  const bool by_transform = transform_needs_positive(transform);
  const bool by_method =
      !method_takes_negative(method) && !binary && transform != TableTransform::pa;
  if (!by_transform && !by_method) return std::nullopt;
  const auto at =
      std::find_if(table.values.begin(), table.values.end(), [](double x) { return x < 0; });
  if (at == table.values.end()) return std::nullopt;
  const auto index = at - table.values.begin();
  return NegativeValue{static_cast<std::int32_t>(index / table.columns + 1),
                       static_cast<std::int32_t>(index % table.columns + 1), *at, by_transform};
}

}  // namespace

std::string_view method_name(DistanceMethod method) {
  return kMethodNames[static_cast<std::size_t>(method)];
}

std::optional<DistanceMethod> method_from_name(std::string_view name) {
  const auto at = std::find(kMethodNames.begin(), kMethodNames.end(), name);
  if (at == kMethodNames.end()) return std::nullopt;
  return static_cast<DistanceMethod>(at - kMethodNames.begin());
}

std::string_view transform_name(TableTransform transform) {
  return kTransformNames[static_cast<std::size_t>(transform)];
}

std::optional<TableTransform> transform_from_name(std::string_view name) {
  const auto at = std::find(kTransformNames.begin(), kTransformNames.end(), name);
  if (at == kTransformNames.end()) return std::nullopt;
  return static_cast<TableTransform>(at - kTransformNames.begin());
}

std::variant<SpeciesDistances, TableProblem> SpeciesDistances::prepare(SpeciesTable table,
                                                                       DistanceMethod method,
                                                                       TableTransform transform,
                                                                       bool binary) {
  if (const std::optional<NegativeValue> negative =
          first_negative(table, method, transform, binary)) {
    return TableProblem{*negative};
  }
  apply_transform(table, transform);
  standardise_for(table, method);
  if (binary) presence_absence(table);

  SpeciesDistances prepared;
  prepared.method_ = method;
  prepared.rows_ = table.rows;
  prepared.columns_ = table.columns;
  const auto rows = static_cast<std::size_t>(table.rows);
  const auto columns = static_cast<std::size_t>(table.columns);
  EmptyRows empty;
  prepared.terms_.resize(rows);
  for (std::int32_t r = 0; r < table.rows; ++r) {
    RowTerms& terms = prepared.terms_[static_cast<std::size_t>(r)];
    bool all_zero = true;
    for (std::int32_t c = 0; c < table.columns; ++c) {
      const double x = table(r, c);
      all_zero = all_zero && x == 0.0;
      terms.sum += x;
      terms.second += method == DistanceMethod::morisita ? x * (x - 1) : x * x;
    }
    if (all_zero) empty.rows.push_back(r + 1);
  }
  if (!empty.rows.empty() && !method_takes_empty_rows(method)) return TableProblem{empty};

  // Rows in blocks of kDistanceLanes, column by column; the last block is filled up with copies
  // of the last row, so every lane computes a real pair.
  const std::size_t blocks = (rows + kDistanceLanes - 1) / kDistanceLanes;
  prepared.interleaved_.resize(blocks * columns * kDistanceLanes);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t lane = 0; lane < kDistanceLanes; ++lane) {
      const std::size_t r = std::min(b * kDistanceLanes + lane, rows - 1);
      for (std::size_t c = 0; c < columns; ++c) {
        prepared.interleaved_[(b * columns + c) * kDistanceLanes + lane] =
            table.values[r * columns + c];
      }
    }
  }
  prepared.values_ = std::move(table.values);
  return prepared;
}

void SpeciesDistances::lanes(std::int32_t first, std::int32_t other,
                             std::array<double, kDistanceLanes>& out) const {
  const auto columns = static_cast<std::size_t>(columns_);
  const auto block = static_cast<std::size_t>(first / kDistanceLanes);
  std::array<double, kDistanceLanes> sums{};
  std::array<double, kDistanceLanes> seconds{};
  for (std::size_t lane = 0; lane < kDistanceLanes; ++lane) {
    const std::size_t r =
        std::min(static_cast<std::size_t>(first) + lane, static_cast<std::size_t>(rows_) - 1);
    sums[lane] = terms_[r].sum;
    seconds[lane] = terms_[r].second;
  }
  const RowTerms& terms = terms_[static_cast<std::size_t>(other)];
  const PairContext context{0.0, 0.0, terms.sum, terms.second, columns_};
  with_method(method_, [&](auto method) {
    kernel_lanes<decltype(method)>(interleaved_.data() + block * columns * kDistanceLanes,
                                   values_.data() + static_cast<std::size_t>(other) * columns,
                                   sums.data(), seconds.data(), context, out);
  });
}

double SpeciesDistances::pair(std::int32_t row, std::int32_t other) const {
  // The reference definitions take the later row first.
  if (row < other) std::swap(row, other);
  const auto columns = static_cast<std::size_t>(columns_);
  const RowTerms& a = terms_[static_cast<std::size_t>(row)];
  const RowTerms& b = terms_[static_cast<std::size_t>(other)];
  const PairContext context{a.sum, a.second, b.sum, b.second, columns_};
  return with_method(method_, [&](auto method) {
    return kernel_pair<decltype(method)>(values_.data() + static_cast<std::size_t>(row) * columns,
                                         values_.data() + static_cast<std::size_t>(other) * columns,
                                         context);
  });
}

}  // namespace orvanel::stats
