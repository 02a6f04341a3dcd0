// The seeded random source: values in [0, 1) with 24-bit resolution.
#include "runtime/random_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace labdesk {
namespace {

TEST(RandomSource, ValuesStayInTheUnitIntervalOnA24BitGrid) {
  double sum = 0;
  int count = 0;
  // Zero, negative, tiny and huge seeds, 20000 draws each.
  for (const float seed : {0.0f, 0.5f, 1.0f, 50607.25f, 86399.99f, -3.0f, 1e-30f, 1e30f}) {
    RandomSource source;
    source.seed(seed);
    for (int i = 0; i < 20000; ++i) {
      const float value = source.next();
      ASSERT_GE(value, 0.0f);
      ASSERT_LT(value, 1.0f);
      // Times 2^24, every value must be a whole number: values lie on a 24-bit grid.
      const float scaled = value * 16777216.0f;
      ASSERT_EQ(scaled, std::floor(scaled));
      // codeNumber's rule gives 19 to 28 only.
      const auto codeNumber = std::floor(value * 10 + 19);
      // Since value is below 1, value * 10 + 19 stays below 29.
      ASSERT_GE(codeNumber, 19);
      ASSERT_LE(codeNumber, 28);
      sum += value;
      ++count;
    }
  }
  // Over all 160000 draws, the mean stays within 0.01 of 0.5.
  EXPECT_NEAR(sum / count, 0.5, 0.01);
}

TEST(RandomSource, SameSeedSameSequenceAndNearbySeedsDiffer) {
  std::set<float> firstValues;
  for (int hundredths = 0; hundredths < 100; ++hundredths) {
    RandomSource a, b;
    // A hundred seeds 0.01 apart, starting at 50607.
    const float seed = 50607.0f + static_cast<float>(hundredths) / 100.0f;
    a.seed(seed);
    b.seed(seed);
    // Equal seeds give the same first five values.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(a.next(), b.next());
    RandomSource c;
    c.seed(seed);
    firstValues.insert(c.next());
  }
  // More than 95 of the 100 nearby seeds must give distinct first values.
  EXPECT_GT(firstValues.size(), 95u);
}

}  // namespace
}  // namespace labdesk
