// Fixed-decimal fields of the screen table.
#include "textio/format_fixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "stats/extended_precision.h"

namespace orvanel::textio {
namespace {

struct FieldCase {
  double x;
  int w;
  int d;
  const char* want;
};

TEST(FormatFixed, FieldsOfTheTable) {
  const FieldCase cases[] = {
      {3, 5, 0, "    3"},
      {12, 2, 0, "12"},
      {123, 2, 0, "%123"},
      {4.75, 5, 0, "    4"},  // the integer part is never rounded
      {-2.5, 5, 0, "   -2"},
      {45.25, 5, 1, "   45.3"},  // halves round up
      {45.04, 5, 1, "   45.0"},
      {7.5, 5, 1, "    7.5"},
      {0.0625, 2, 5, " 0.06250"},
      {1, 2, 5, " 1.00000"},
      {-1, 2, 5, "-1.00000"},
      {-2.25, 5, 2, "   -2.25"},
      {-999, 2, 5, "%-999.00000"},
      {0, 1, 5, "0.00000"},
      {0.05, 1, 5, "0.05000"},
      {5, 0, 0, "%5"},
      {5, -3, 2, "%5.00"},
      {5, 3, -1, "  5"},
      // A fraction of a negative value above -1 keeps its sign.
      {-0.25, 2, 5, "-0.25000"},
      {-0.0, 2, 5, " 0.00000"},
      // A fraction that rounds up to a whole unit carries into the integer part.
      {45.96875, 5, 1, "   46.0"},
      {0.999999, 2, 5, " 1.00000"},
      {-0.999999, 2, 5, "-1.00000"},
      {9.99999, 1, 3, "%10.000"},
      // The last digit of a p-value is decided in extended precision.
      {0.040405, 1, 5, "0.04041"},
      {1.0 / 3.0, 1, 5, "0.33333"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " w=" << c.w << " d=" << c.d);
    EXPECT_EQ(format_fixed(c.x, c.w, c.d), c.want);
  }
}

TEST(FormatFixed, NotANumberAndInfinityFillTheWholeField) {
  const double inf = std::numeric_limits<double>::infinity();
  const FieldCase cases[] = {
      {std::nan(""), 5, 1, "    NaN"}, {std::nan(""), 2, 5, "     NaN"},
      {std::nan(""), 1, 5, "    NaN"}, {inf, 2, 5, "     Inf"},
      {-inf, 2, 5, "    -Inf"},        {std::nan(""), 5, 0, "  NaN"},
      {std::nan(""), 0, 0, "NaN"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(format_fixed(c.x, c.w, c.d), c.want);
  }
}

// The p(R) field as the evaluation of floor(10^5 f + 1/2) in the processor's extended format
// gives it, where `long double` is that format; p from 0 to 1.
std::string p_field_in_long_double(double p) {
  const long double t = std::floor(100000.0L * (p == 1.0 ? 0.0 : p) + 0.5L);
  char text[16];
  if (p == 1.0 || t == 100000.0L) return "1.00000";
  std::snprintf(text, sizeof text, "0.%05d", static_cast<int>(t));
  return text;
}

// Every p(R) field where the last digit is decided at a half: each exact midpoint a/200000
// (a odd), and each share hits / permutations of up to 3000 permutations, which is how p
// reaches the formatter. Where `long double` is the extended format each field is compared
// with its evaluation there; everywhere, a digest of all the fields is compared with the one
// that evaluation gives, so every other machine must produce the same texts.
TEST(FormatFixed, PValuesAtHalvesAsInExtendedPrecision) {
  const bool compare = std::numeric_limits<long double>::digits == 64;
  std::uint64_t digest = 14695981039346656037u;  // FNV-1a over the fields
  std::int64_t fields = 0;
  const auto check = [&](double p) {
    const std::string got = format_fixed(p, 1, 5);
    if (compare) {
      ASSERT_EQ(got, p_field_in_long_double(p)) << std::hexfloat << p;
    }
    for (const char c : got) digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211u;
    ++fields;
  };
  for (std::int32_t a = 1; a < 200000; a += 2) check(a / 200000.0);
  for (std::int64_t permutations = 1; permutations <= 3000; ++permutations) {
    for (std::int64_t hits = 0; hits <= permutations; ++hits) {
      check(stats::Extended::quotient(hits, permutations).to_double());
    }
  }
  EXPECT_EQ(fields, 100000 + 3000 * 3003 / 2);
  EXPECT_EQ(digest, 3818122081596948724u);
}

}  // namespace
}  // namespace orvanel::textio
