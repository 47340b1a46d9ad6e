// The general form against the C++ runtime's own "%.6g" conversion (std::to_chars, correctly
// rounded like C99's printf): the values around every kind of boundary, and random bit patterns
// over the whole range of doubles.
#include "trace/general_real.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// WriteGeneralReal writes no terminator, so the string is built from the buffer's start and the
// returned end.
std::string Ours(double value) {
  char text[halvo::trace::kGeneralRealChars];
  return std::string(text, halvo::trace::WriteGeneralReal(text, value));
}

// Like WriteGeneralReal, std::to_chars writes no terminator; result.ptr marks the end of the text.
std::string Reference(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
  return std::string(text, result.ptr);
}

// Copying the bytes keeps the exact bit pattern, subnormals and infinities included, without
// breaking the aliasing rules.
double FromBits(uint64_t bits) {
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Powers of ten, the halfway points of six digits and their neighbours, the ends of the range.
std::vector<double> BoundaryValues() {
  // The tie values are exact doubles. 1234565 leaves digits 123456 and half a unit, and the even 6
  // stays: 1.23456e+06. 1234575 ends in an odd 7 and goes up to 1.23458e+06. 999999.5 carries
  // through all six nines to 1e+06. 0.0001 is the last power of ten in plain notation; 0.00001
  // becomes 1e-05.
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                999999.5,
                                9999995.0,
                                0.00001,
                                0.0001,
                                99.99995,
                                1234565.0,
                                1234575.0,
                                0.5,
                                2.5};
  // The exponents run past both ends of the range: 10^-330 underflows to zero and 10^309 overflows
  // to infinity, which the finite check skips.
  for (int exponent = -330; exponent <= 310; ++exponent) {
    for (const double mantissa : {1.0, 9.999995, 9.9999949999, 1.000005, 5.0, 2.5}) {
      const double value = mantissa * std::pow(10.0, exponent);
      if (!std::isfinite(value)) continue;
      values.push_back(value);
      // One step to either side of a value near a tie must round by its exact value, not by the
      // decimal it was written as.
      values.push_back(std::nextafter(value, 0.0));
      values.push_back(std::nextafter(value, std::numeric_limits<double>::infinity()));
      values.push_back(-value);
    }
  }
  return values;
}

TEST(GeneralReal, MatchesTheRuntimeAtBoundaries) {
  for (const double value : BoundaryValues()) {
    ASSERT_EQ(Ours(value), Reference(value)) << "bits of " << value;
  }
}

TEST(GeneralReal, MatchesTheRuntimeOverRandomBitPatterns) {
  // The fixed seed gives the same bit patterns on every run, so a failure can be repeated.
  std::mt19937_64 random(20261225);
  for (int i = 0; i < 300000; ++i) {
    const uint64_t bits = random();
    const double value = FromBits(bits);
    // Runtimes may spell a NaN differently, so NaNs are compared with fixed texts in their own
    // test.
    if (std::isnan(value)) continue;
    ASSERT_EQ(Ours(value), Reference(value)) << "bits " << std::hex << bits;
  }
  // Everyday magnitudes, where traced values live.
  std::uniform_real_distribution<double> everyday(-100000.0, 100000.0);
  // Random bit patterns spread over some two thousand binary exponents, so few of them reach the
  // plain notation between 0.0001 and 999999.
  for (int i = 0; i < 300000; ++i) {
    const double value = everyday(random);
    ASSERT_EQ(Ours(value), Reference(value)) << value;
  }
}

// The sign is written from the top bit before the value is classified, so negating a NaN adds the
// minus.
TEST(GeneralReal, NotANumberKeepsItsSign) {
  EXPECT_EQ(Ours(std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(Ours(-std::numeric_limits<double>::quiet_NaN()), "-nan");
}

}  // namespace
