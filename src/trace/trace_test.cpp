/*
 * Checks which trace calls write a line, how that line is laid out, where it is cut, and that
 * lines from several threads stay whole. The fixture puts CaptureLine in place of the debugger
 * output, so a test sets the trace level, calls TraceMessage or HALVO_TRACE, and compares what
 * arrived in the shared vector. Both the level and the vector outlive a single test, so the
 * fixture restores the one and empties the other. The static assertions at the end exercise the
 * format check while compiling, so a mistake there stops the build instead of failing a test.
 */
#include "trace/trace.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/debug_output.h"

namespace {

using halvo::trace::kTraceBufferUnits;

// The lines handed to the debugger output, one entry per call.
std::mutex capturedMutex;
// CaptureLine appends under capturedMutex. The tests read without the lock, which holds only while
// no other thread is tracing.
std::vector<std::u16string> captured;

// Copies each char to one UTF-16 unit, which is right for ASCII only.
std::u16string Widen(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// Runs on the thread that traces, hence the lock. The text must be copied here because it lies in
// a stack buffer of WriteLine that ends with the call.
void CaptureLine(const char16_t* line) {
  const std::lock_guard lock(capturedMutex);
  captured.emplace_back(line);
}

// m_Capture is a member, so the capture is in place before SetUp runs and lasts until after
// TearDown.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The vector is global and would still hold the lines of the test before.
    captured.clear();
    m_nPreviousLevel = halvo::trace::Level();
  }
  void TearDown() override { halvo::trace::SetLevel(m_nPreviousLevel); }

 private:
  static constexpr halvo::os::DebugOutputCalls kCapture{&CaptureLine};
  halvo::os::ScopedCalls<halvo::os::DebugOutputCalls> m_Capture{halvo::os::DebugOutputCallTable(),
                                                                kCapture};
  int32_t m_nPreviousLevel = -1;
};

// Reads the level the process started with, so it depends on each earlier test having put the
// level back.
TEST_F(TraceTest, TheLevelStartsAtMinusOneSoNothingIsWritten) {
  EXPECT_EQ(halvo::trace::Level(), -1);
  for (int32_t level : {0, 1, 2, 3, 4, 5, 6, 7, std::numeric_limits<int32_t>::max()}) {
    TraceMessage(u"Unit.cpp", 1, level, nullptr, u"%s", u"silent");
  }
  EXPECT_TRUE(captured.empty());
}

TEST_F(TraceTest, AMessageIsWrittenWhenItsLevelIsAtMostTheTraceLevel) {
  struct Case {
    int32_t traceLevel;
    int32_t messageLevel;
    bool written;
  };
  // A message passes when its level is at most the trace level. At -1 even an error of level 0 is
  // held back, since 0 <= -1 is false; the extreme values show that the comparison does not wrap.
  const Case cases[] = {
      {7, 7, true},
      {6, 7, false},
      {0, 0, true},
      {-1, 0, false},
      {3, 3, true},
      {3, 4, false},
      {2, 0, true},
      {std::numeric_limits<int32_t>::max(), 7, true},
      {std::numeric_limits<int32_t>::min(), 0, false},
  };
  for (const Case& c : cases) {
    captured.clear();
    halvo::trace::SetLevel(c.traceLevel);
    TraceMessage(u"Unit.cpp", 1, c.messageLevel, nullptr, u"x");
    EXPECT_EQ(captured.size(), c.written ? 1U : 0U)
        << "trace level " << c.traceLevel << ", message level " << c.messageLevel;
  }
}

TEST_F(TraceTest, ALineHoldsModuleSourceLineLevelAndMessageInThatOrder) {
  halvo::trace::SetLevel(7);
  TraceMessage(u"IntelHaswellImpl.cpp", 42, 4, nullptr, u"%s", u"m_AdspDevice.Open()...");
  ASSERT_EQ(captured.size(), 1U);
  EXPECT_EQ(captured[0],
            u"{ZevoIntelHaswell} IntelHaswellImpl.cpp(42) [4]: trace m_AdspDevice.Open()...\n");
}

TEST_F(TraceTest, AnExpressionTurnsTheCallIntoAnAssertLine) {
  halvo::trace::SetLevel(0);
  // A non-null expression selects the assert layout. The message is formatted first, giving "value
  // -3", and then set between quotes as finished text.
  TraceMessage(u"Unit.cpp", 7, 0, u"p != nullptr", u"value %d", int32_t{-3});
  ASSERT_EQ(captured.size(), 1U);
  EXPECT_EQ(captured[0],
            u"{ZevoIntelHaswell} Unit.cpp(7) [0]: ASSERT(\"p != nullptr\") \"value -3\"\n");
}

TEST_F(TraceTest, TheSourceNameIsThePartAfterTheLastBackslash) {
  struct Case {
    const char16_t* path;
    const char16_t* line;
  };
  // The name starts after the last backslash, so a path that ends in one leaves an empty name.
  // Forward slashes do not separate, and a null path counts as empty; the rest of the line keeps
  // its layout in each case.
  const Case cases[] = {
      {u"C:\\build\\src\\Platform\\IntelHaswellImpl.cpp",
       u"{ZevoIntelHaswell} IntelHaswellImpl.cpp(1) [2]: trace m\n"},
      {u"Unit.cpp", u"{ZevoIntelHaswell} Unit.cpp(1) [2]: trace m\n"},
      {u"folder\\", u"{ZevoIntelHaswell} (1) [2]: trace m\n"},
      {u"a/b/unit.cpp", u"{ZevoIntelHaswell} a/b/unit.cpp(1) [2]: trace m\n"},
      {u"", u"{ZevoIntelHaswell} (1) [2]: trace m\n"},
      {nullptr, u"{ZevoIntelHaswell} (1) [2]: trace m\n"},
  };
  halvo::trace::SetLevel(2);
  for (const Case& c : cases) {
    captured.clear();
    TraceMessage(c.path, 1, 2, nullptr, u"m");
    // Has to stop the test when nothing was captured, because the next line indexes the first
    // entry.
    ASSERT_EQ(captured.size(), 1U);
    EXPECT_EQ(captured[0], c.line);
  }
}

TEST_F(TraceTest, NegativeNumbersAndANullFormatKeepTheLayout) {
  halvo::trace::SetLevel(7);
  // A null format gives an empty message, which leaves the space after "trace" directly before the
  // line feed.
  TraceMessage(u"Unit.cpp", -5, 0, nullptr, nullptr);
  ASSERT_EQ(captured.size(), 1U);
  EXPECT_EQ(captured[0], u"{ZevoIntelHaswell} Unit.cpp(-5) [0]: trace \n");
}

// Lines longer than the line buffer are cut, keep their line feed and fit the buffer.
TEST_F(TraceTest, OverlongMessagesAndLinesAreCutAndStillEndInALineFeed) {
  halvo::trace::SetLevel(7);
  const std::u16string prefix = u"{ZevoIntelHaswell} Unit.cpp(1) [7]: trace ";
  // The longest text that fits the line buffer beside its line feed and NUL.
  const size_t roomForMessage = kTraceBufferUnits - 2 - prefix.size();
  struct Case {
    size_t messageUnits;
    size_t expectedMessageUnits;
  };
  // The prefix takes 42 units, so 2048 - 2 - 42 = 2004 units of message fit. 2004 passes whole and
  // 2005 loses one unit. 2047 is the most the message buffer holds beside its NUL; 6144 is cut to
  // that first and then again to 2004 when the line is composed.
  const Case cases[] = {
      {roomForMessage, roomForMessage},
      {roomForMessage + 1, roomForMessage},
      {kTraceBufferUnits - 1, roomForMessage},
      {kTraceBufferUnits * 3, roomForMessage},
  };
  for (const Case& c : cases) {
    captured.clear();
    const std::u16string message(c.messageUnits, u'a');
    TraceMessage(u"Unit.cpp", 1, 7, nullptr, u"%s", message.c_str());
    ASSERT_EQ(captured.size(), 1U);
    const std::u16string& line = captured[0];
    EXPECT_EQ(line, prefix + std::u16string(c.expectedMessageUnits, u'a') + u"\n")
        << "message of " << c.messageUnits << " units";
    // The added one is the terminating NUL, which shares the buffer with the line.
    EXPECT_LE(line.size() + 1, kTraceBufferUnits);
  }
}

// The expression alone overfills the line, so the closing quote and the message are lost. What
// remains is 2046 units of text and the line feed, 2047 in all, with an 'e' as the last unit of
// text.
TEST_F(TraceTest, AnOverlongAssertLineIsCutBeforeItsLineFeedToo) {
  halvo::trace::SetLevel(0);
  const std::u16string expression(kTraceBufferUnits * 2, u'e');
  TraceMessage(u"Unit.cpp", 1, 0, expression.c_str(), u"m");
  ASSERT_EQ(captured.size(), 1U);
  EXPECT_EQ(captured[0].size(), kTraceBufferUnits - 1);
  EXPECT_EQ(captured[0].back(), u'\n');
  EXPECT_EQ(captured[0][captured[0].size() - 2], u'e');
}

TEST_F(TraceTest, TheMacroPassesTheUnitsFileNameAndLine) {
  halvo::trace::SetLevel(4);
  // The traced call must stay on the very next line: anything inserted between the two, even a
  // comment, makes the expected number wrong.
  const int32_t line = __LINE__ + 1;
  HALVO_TRACE(4, u"%s", u"m_AdspDevice.Open()...");
  // Level 7 is above the trace level of 4, so this call adds no entry and the level 2 message
  // below becomes captured[1].
  HALVO_TRACE(7, u"%s(...)=%d", u"filtered", 1);
  HALVO_TRACE(2, u"no arguments");
  ASSERT_EQ(captured.size(), 2U);
  EXPECT_TRUE(captured[1].ends_with(u" [2]: trace no arguments\n"));
  EXPECT_EQ(captured[0], Widen("{ZevoIntelHaswell} trace_test.cpp(" + std::to_string(line) +
                               ") [4]: trace m_AdspDevice.Open()...\n"));
}

TEST_F(TraceTest, TheMacroPassesEachArgumentAsItsConversionReadsIt) {
  halvo::trace::SetLevel(7);
  const uint8_t enabled = 255;
  const bool result = true;
  const uint32_t id = 0xFFFFFFFFU;  // an identifier traced with %d prints as printf would
  const float value = 0.5F;
  // Each argument is converted before the variadic call: the uint8_t to a 32-bit 255, the bool to
  // 1, the float to double. The id keeps its 32 bits, which %d reads as -1. Low32 keeps the lower
  // half of the address, 9abcdef0, and nullptr becomes a null text pointer, printed as (null).
  HALVO_TRACE(7, u"%d %d %d %g %x %s", enabled, result, id, value,
              halvo::trace::Low32(reinterpret_cast<const void*>(uintptr_t{0x123456789ABCDEF0})),
              nullptr);
  ASSERT_EQ(captured.size(), 1U);
  EXPECT_TRUE(captured[0].ends_with(u": trace 255 1 -1 0.5 9abcdef0 (null)\n"));
}

// A line is composed on its caller's stack and handed over in one call, so lines may arrive in any
// order but cannot mix.
TEST_F(TraceTest, ConcurrentCallersEachWriteWholeLines) {
  halvo::trace::SetLevel(7);
  constexpr int kThreads = 4;
  constexpr int kLinesPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread repeats a letter of its own, 'a' to 'd', so a mixed line would show.
      const std::u16string text(100, static_cast<char16_t>(u'a' + t));
      for (int i = 0; i < kLinesPerThread; ++i) {
        TraceMessage(u"Unit.cpp", t, 7, nullptr, u"%s", text.c_str());
      }
    });
  }
  // All threads must have ended before captured is read without its lock.
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(captured.size(), static_cast<size_t>(kThreads * kLinesPerThread));
  for (const std::u16string& line : captured) {
    // The unit before the line feed names the thread's letter; the hundred units before the line
    // feed must all be that letter.
    const char16_t mark = line[line.size() - 2];
    EXPECT_TRUE(line.ends_with(std::u16string(100, mark) + u"\n"));
  }
}

// The build-time check of HALVO_TRACE formats against their arguments.
namespace check = halvo::trace::detail;
// "%%" is skipped as literal text and uses up no argument.
static_assert(check::FormatMatches<>(u"no conversions, 100%%"));
static_assert(check::FormatMatches<const char16_t*, uint32_t, const char16_t*>(
    u"HalvoFX_Initialize(\"%s\", %u, \"%s\")"));
static_assert(
    check::FormatMatches<uint32_t, uint32_t, double>(u"HalvoFX_SetParameter([wfx==0x%x], %u, %g)"));
// Signedness and width up to 32 bits do not matter to the check: %d, %u and %x all accept any such
// integer, bool included.
static_assert(
    check::FormatMatches<int32_t, bool, uint8_t, float, std::nullptr_t>(u"%x %d %u %g %s"));
static_assert(!check::FormatMatches<const void*>(u"0x%x"), "pointers go through Low32");
static_assert(!check::FormatMatches<uint64_t>(u"%u"), "64-bit values do not fit");
static_assert(!check::FormatMatches<double>(u"%d"));
static_assert(!check::FormatMatches<int32_t>(u"%g"));
static_assert(!check::FormatMatches<const char*>(u"%s"), "texts are UTF-16");
static_assert(!check::FormatMatches<char16_t>(u"%d"), "a character is not a number");
// The second directive finds no argument left. In the next check the reverse happens: one
// directive is counted against two arguments.
static_assert(!check::FormatMatches<int32_t>(u"%d %d"), "too few arguments");
static_assert(!check::FormatMatches<int32_t, int32_t>(u"%d"), "too many arguments");
// The unit right after '%' is taken as the directive, so the '5' is refused before the 'd' is
// seen.
static_assert(!check::FormatMatches<int32_t>(u"%5d"), "no widths");
// The directive read here is the terminating NUL. Refusing it at once also keeps the scan from
// stepping past the end of the text.
static_assert(!check::FormatMatches<>(u"ends in %"));

}  // namespace
