// The value of ORVANEL_SEED: signed decimal digits within the 32-bit range, nothing else.
#include "driver/seed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvanel::driver {
namespace {

struct SeedCase {
  std::string_view text;
  std::optional<std::int32_t> want;
};

TEST(ParseSeed, SignsDigitsAndTheRange) {
  const SeedCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},  // one past the largest
      {"+2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},  // far past 64 bits too
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"7x", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const SeedCase& c : cases) {
    EXPECT_EQ(parse_seed(c.text), c.want) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace orvanel::driver
