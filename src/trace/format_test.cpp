/*
 * Tests the trace formatter by comparing whole output texts. Most cases go through Format, whose
 * buffer is ample for them, so they show what each directive prints and which argument it takes.
 * The cases about cutting call FormatText directly, because there the capacity and the units
 * beyond it are what matters.
 */
#include "trace/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace {

// Maps each unit outside ASCII to '?', so an unexpected character in a number's text shows up as a
// mismatch instead of being narrowed to something plausible.
std::string Narrow(std::u16string_view text) {
  std::string narrow;
  for (char16_t unit : text) narrow.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  return narrow;
}

// The arguments pass through a C variadic call that checks no types, so a caller must give exactly
// the type its directive reads; hence the int32_t{...} and uint32_t{...} in the tests.
template <typename... Args>
std::u16string Format(const char16_t* format, Args... args) {
  char16_t buffer[256];
  const size_t length = halvo::trace::FormatText(buffer, std::size(buffer), format, args...);
  EXPECT_EQ(buffer[length], u'\0');
  return std::u16string(buffer, length);
}

TEST(TraceFormat, IntegersPrintAsPrintfDoes) {
  EXPECT_EQ(Format(u"%d", int32_t{0}), u"0");
  EXPECT_EQ(Format(u"%d", int32_t{-1}), u"-1");
  EXPECT_EQ(Format(u"%d", std::numeric_limits<int32_t>::min()), u"-2147483648");
  EXPECT_EQ(Format(u"%d", std::numeric_limits<int32_t>::max()), u"2147483647");
  EXPECT_EQ(Format(u"%u", uint32_t{0}), u"0");
  EXPECT_EQ(Format(u"%u", uint32_t{4294967295U}), u"4294967295");
  EXPECT_EQ(Format(u"%x", uint32_t{0}), u"0");
  EXPECT_EQ(Format(u"%x", uint32_t{0xDEADBEEFU}), u"deadbeef");
  EXPECT_EQ(Format(u"0x%x", uint32_t{0x1A}), u"0x1a");
}

TEST(TraceFormat, TextsAndPercentSigns) {
  EXPECT_EQ(Format(u"%s", u"m_AdspDevice.Open()..."), u"m_AdspDevice.Open()...");
  // The cast gives the null pointer the type that %s reads.
  EXPECT_EQ(Format(u"[%s]", static_cast<const char16_t*>(nullptr)), u"[(null)]");
  EXPECT_EQ(Format(u"\"%s\"", u""), u"\"\"");
  EXPECT_EQ(Format(u"%s\u00e9\U0001F600", u"\u00fc"), u"\u00fc\u00e9\U0001F600");
  EXPECT_EQ(Format(u"100%%"), u"100%");
  EXPECT_EQ(Format(u" Warning: %s(_, %s)=%d", u"a", u"NULL", int32_t{0}),
            u" Warning: a(_, NULL)=0");
}

TEST(TraceFormat, UnsupportedDirectivesAreCopiedAndTakeNoArgument) {
  // For an unknown directive only the '%' is written and the scan goes on at the next character,
  // so 'q' is copied as plain text and 5 is still there for %d.
  EXPECT_EQ(Format(u"%q%d", int32_t{5}), u"%q5");
  // Width is not supported: "%5d" comes out as it stands, and 7 goes to the second directive.
  EXPECT_EQ(Format(u"%5d|%d", int32_t{7}), u"%5d|7");
  EXPECT_EQ(Format(u"end %"), u"end %");
}

TEST(TraceFormat, ANullFormatIsEmpty) {
  EXPECT_EQ(Format(nullptr), u"");
}

struct RealCase {
  double value;
  const char* text;  // as C99's printf("%g") prints it
};

// Expected texts are those of the C99 "%g" (glibc's printf), including the values the library
// traces: parameter values in Hz, dB, percent and flags.
const RealCase kRealCases[] = {
    {0.0, "0"},
    {-0.0, "-0"},
    {0.5, "0.5"},
    {1.0, "1"},
    {-1.0, "-1"},
    {1e20, "1e+20"},
    {1e-20, "1e-20"},
    {1e100, "1e+100"},
    {48000.0, "48000"},
    {999999.0, "999999"},
    {999999.5, "1e+06"},
    {1000000.0, "1e+06"},
    {123456.0, "123456"},
    {1234567.0, "1.23457e+06"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {0.000123456789, "0.000123457"},
    {3.14159265358979, "3.14159"},
    {-12.5, "-12.5"},
    {2.5, "2.5"},
    {0.1, "0.1"},
    {1.0 / 3.0, "0.333333"},
    {2.0 / 3.0, "0.666667"},
    {99.99995, "99.9999"},  // the double just below 99.99995
    {99.999951, "100"},
    {1.5e-7, "1.5e-07"},
    {std::numeric_limits<double>::max(), "1.79769e+308"},
    {std::numeric_limits<double>::min(), "2.22507e-308"},
    {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
    {std::numeric_limits<double>::infinity(), "inf"},
    {-std::numeric_limits<double>::infinity(), "-inf"},
    {std::numeric_limits<double>::quiet_NaN(), "nan"},
    {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
};

TEST(TraceFormat, RealsPrintInTheC99GeneralForm) {
  for (const RealCase& c : kRealCases) {
    EXPECT_EQ(Narrow(Format(u"%g", c.value)), c.text) << "value " << c.value;
  }
}

TEST(TraceFormat, ArgumentsAreTakenInOrder) {
  // Two 32-bit values come before the double, so reading one of them with the wrong type could
  // upset those after it.
  EXPECT_EQ(Format(u"HalvoFX_SetParameter([wfx==0x%x], %u, %g)", uint32_t{0x5a5a0010U},
                   uint32_t{14}, -6.5),
            u"HalvoFX_SetParameter([wfx==0x5a5a0010], 14, -6.5)");
  EXPECT_EQ(Format(u"%s(...)=%d", u"HalvoFX_Uninitialize", int32_t{1}),
            u"HalvoFX_Uninitialize(...)=1");
}

TEST(TraceFormat, OutputIsCutToTheBufferAndStaysTerminated) {
  struct Cut {
    size_t capacity;
    const char16_t* format;  // takes the text u"bcdef\U0001F600" for a %s
    const char16_t* expected;
  };
  // With capacity 8, 'a', "bcdef" and the high surrogate fill the 7 usable units; the low one does
  // not fit, so the high one is dropped and 6 remain. Capacity 9 holds all 8 units and the NUL.
  const Cut cuts[] = {
      {1, u"abc", u""},
      {2, u"abc", u"a"},
      {3, u"abc", u"ab"},
      {4, u"abc", u"abc"},
      {3, u"a%s", u"ab"},
      {7, u"a%s", u"abcdef"},
      // A cut inside a surrogate pair drops its first half rather than leaving it alone.
      {8, u"a%s", u"abcdef"},
      {9, u"a%s", u"abcdef\U0001F600"},
      {3, u"a\U0001F600", u"a"},
      {4, u"a\U0001F600", u"a\U0001F600"},
  };
  for (const Cut& cut : cuts) {
    // Must stay larger than the largest capacity in the table, 9, because the unit at index
    // capacity is read as a sentinel.
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const size_t length =
        halvo::trace::FormatText(buffer, cut.capacity, cut.format, u"bcdef\U0001F600");
    EXPECT_EQ(std::u16string(buffer, length), cut.expected) << "capacity " << cut.capacity;
    EXPECT_EQ(buffer[length], u'\0');
    EXPECT_EQ(buffer[cut.capacity], u'#') << "written past the buffer";
  }
}

TEST(TraceFormat, ANumberIsCutLikeAnyText) {
  char16_t buffer[4];
  // Three digits' room and the NUL: the sign and the two leading digits survive, and the returned
  // length counts what was written, not what was wanted.
  EXPECT_EQ(halvo::trace::FormatText(buffer, std::size(buffer), u"%d", int32_t{-2147483647}), 3U);
  EXPECT_EQ(std::u16string(buffer), u"-21");
}

TEST(TraceFormat, ANullOrZeroSizedBufferIsLeftAlone) {
  char16_t buffer[1] = {u'#'};
  // Capacity 0 leaves no room even for the NUL, so nothing is written and a null buffer is
  // allowed.
  EXPECT_EQ(halvo::trace::FormatText(buffer, 0, u"abc"), 0U);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(halvo::trace::FormatText(nullptr, 0, u"abc"), 0U);
}

}  // namespace
