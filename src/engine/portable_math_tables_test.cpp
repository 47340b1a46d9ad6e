// The constants and tables of the engine's own functions held against quadruple precision
// (113 bits, the compiler's own library): each pair's hi is the double nearest the exact value and
// its lo the double nearest the rest, and each split constant's parts carry no more bits than the
// exact products the reductions make of them allow. A wrong digit in any entry fails here, whether
// or not a sample of the functions' own tests happens to use that entry.
#include <gtest/gtest.h>
#include <quadmath.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>

#include "engine/double_double.h"
#include "engine/portable_math_tables.h"

namespace orvasonic::math {
namespace {

using Quad = __float128;

// A quadruple-precision result is within 2^-112 of the exact value relative to it, so the rest
// exact - hi is known to that much: lo must be within half its unit of the rest, give or take that.
constexpr Quad kQuadError = 0x1p-112Q;

std::string Text(Quad value) {
  char text[64];
  quadmath_snprintf(text, sizeof text, "%.36Qa", value);
  return text;
}

double HalfUnit(double value) {
  const double magnitude = std::fabs(value);
  return (std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude) / 2;
}

::testing::AssertionResult IsNearestPair(const DD& pair, Quad exact) {
  const auto nearest = static_cast<double>(exact);  // rounded to nearest, ties to even
  if (pair.hi != nearest) {
    return ::testing::AssertionFailure() << "hi " << Text(pair.hi) << ", nearest " << Text(nearest)
                                         << " (exact " << Text(exact) << ")";
  }
  const Quad rest = exact - static_cast<Quad>(pair.hi);
  const Quad miss = fabsq(rest - static_cast<Quad>(pair.lo));
  const Quad allowed = static_cast<Quad>(HalfUnit(pair.lo)) + fabsq(exact) * kQuadError;
  if (miss > allowed) {
    return ::testing::AssertionFailure()
           << "lo " << Text(pair.lo) << ", rest " << Text(rest) << " (exact " << Text(exact) << ")";
  }
  return ::testing::AssertionSuccess();
}

// The number of significant bits of a double's significand.
int SignificantBits(double value) {
  if (value == 0.0) return 0;
  int exponent = 0;
  double significand = std::fabs(std::frexp(value, &exponent));  // in [0.5, 1)
  int bits = 0;
  while (significand != 0.0) {
    significand = significand * 2.0;
    significand -= std::floor(significand);
    ++bits;
  }
  return bits;
}

TEST(PortableMathTables, ConstantsAreTheNearestPairs) {
  const struct {
    const char* name;
    DD pair;
    Quad exact;
  } kConstants[] = {
      {"pi", kPi, M_PIq},
      {"pi / 2", kHalfPi, M_PI_2q},
      {"ln 10", kLn10, M_LN10q},
      {"ln 2", kLn2, M_LN2q},
      {"1 / 3", kInv3, 1.0Q / 3},
      {"1 / 5", kInv5, 1.0Q / 5},
      {"1 / 7", kInv7, 1.0Q / 7},
      {"1 / 6", kInv6, 1.0Q / 6},
      {"1 / 24", kInv24, 1.0Q / 24},
      {"1 / 120", kInv120, 1.0Q / 120},
  };
  for (const auto& constant : kConstants) {
    EXPECT_TRUE(IsNearestPair(constant.pair, constant.exact)) << constant.name;
  }
}

TEST(PortableMathTables, SingleDoublesAreTheNearest) {
  EXPECT_EQ(kTwoOverPi, static_cast<double>(2 / M_PIq));
  EXPECT_EQ(k64OverLn2, static_cast<double>(64 / M_LN2q));
  EXPECT_EQ(k256OverLn2, static_cast<double>(256 / M_LN2q));
  EXPECT_EQ(kSqrt2, static_cast<double>(M_SQRT2q));
  // ln of the largest double, rounded down: exp of it is finite, exp of the next double is not.
  EXPECT_LE(static_cast<Quad>(kExpOverflow),
            logq(static_cast<Quad>(std::numeric_limits<double>::max())));
  EXPECT_GT(static_cast<Quad>(std::nextafter(kExpOverflow, 1000.0)),
            logq(static_cast<Quad>(std::numeric_limits<double>::max())));
}

TEST(PortableMathTables, SplitConstantsSumToTheirValueWithPartsShortEnoughForExactProducts) {
  // pi / 2 in 33-bit parts: k times a part is exact for |k| < 2^20.
  const Quad halfPi = static_cast<Quad>(kHalfPi1) + kHalfPi2 + kHalfPi3 + kHalfPiRest;
  EXPECT_LE(fabsq(halfPi - M_PI_2q), M_PI_2q * kQuadError) << Text(halfPi);
  EXPECT_LE(SignificantBits(kHalfPi1), 33);
  EXPECT_LE(SignificantBits(kHalfPi2), 33);
  EXPECT_LE(SignificantBits(kHalfPi3), 33);

  // ln 2 / 64 in parts of 29, 32 and 30 bits: n times each is exact for |n| < 2^17.
  const Quad ln2Over64 = static_cast<Quad>(kLn2Over64Part1) + kLn2Over64Part2 + kLn2Over64Part3;
  EXPECT_LE(fabsq(ln2Over64 - M_LN2q / 64), M_LN2q / 64 * 0x1p-100Q) << Text(ln2Over64);
  EXPECT_LE(SignificantBits(kLn2Over64Part1), 29);
  EXPECT_LE(SignificantBits(kLn2Over64Part2), 32);
  EXPECT_LE(SignificantBits(kLn2Over64Part3), 30);

  // ln 2 / 256 for the fast path: 35 bits and the double nearest the rest, within 2^-90 together.
  EXPECT_LE(SignificantBits(kLn2Over256High), 35);
  const Quad rest = M_LN2q / 256 - kLn2Over256High;
  EXPECT_EQ(kLn2Over256Low, static_cast<double>(rest)) << Text(rest);
  const Quad ln2Over256 = static_cast<Quad>(kLn2Over256High) + kLn2Over256Low;
  EXPECT_LE(fabsq(ln2Over256 - M_LN2q / 256), M_LN2q / 256 * 0x1p-90Q);
}

TEST(PortableMathTables, SineAndCosineOfSixtyFourths) {
  for (size_t j = 0; j < std::size(kSinCosTable); ++j) {
    const Quad x = static_cast<Quad>(j) / 64;
    EXPECT_TRUE(IsNearestPair(kSinCosTable[j].sin, sinq(x))) << "sin " << j << "/64";
    EXPECT_TRUE(IsNearestPair(kSinCosTable[j].cos, cosq(x))) << "cos " << j << "/64";
  }
}

TEST(PortableMathTables, ArctangentOfSixtyFourths) {
  for (size_t j = 0; j < std::size(kAtanTable); ++j) {
    EXPECT_TRUE(IsNearestPair(kAtanTable[j], atanq(static_cast<Quad>(j) / 64))) << j << "/64";
  }
}

TEST(PortableMathTables, PowersOfTwoInTwoHundredFiftySixths) {
  for (size_t j = 0; j < std::size(kExp2Table); ++j) {
    EXPECT_TRUE(IsNearestPair(kExp2Table[j], exp2q(static_cast<Quad>(j) / 256))) << j << "/256";
  }
}

}  // namespace
}  // namespace orvasonic::math
