/*
 * Checks the profile parser through its public functions: accepted spellings, the message for each
 * kind of bad line, the notes, the size limits and the file reader's fault. Most tests go through
 * Parse, which also expects the text as a whole to be accepted; the oversize test calls
 * ParseProfile directly because refusal is its subject. Filters and messages are compared by
 * position, since both lists follow the order of the text.
 */
#include "profile_import/profile_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace halvo::profile_import {
namespace {

Profile Parse(const std::string& text) {
  Profile p = ParseProfile(text);
  // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. The
  // fault is printed when the text was refused.
  EXPECT_TRUE(p.ok) << p.fault;
  return p;
}

// Mixes glued and separate units, upper and lower case, missing and glued filter numbers, both
// shelf slopes and a bandwidth, and expects the same kind of result from all.
TEST(ProfileParser, ReadsFiltersInAnySpacingAndCase) {
  const Profile p = Parse(
      "\xEF\xBB\xBFPreamp: -6.5 dB\r\n"
      "# a comment line\n"
      "\n"
      "Filter 1: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n"
      "filter 2 :  on   peq  fc 2000hz   gain +4dB   q 2   # trailing comment\n"
      "Filter: OFF HS Fc 9000 Hz Gain 2 dB\n"
      "Filter10: ON LSC Fc 80 Hz Gain 5 dB Q 0.9\n"
      "Filter 5: ON LS 6dB Fc 300 Hz Gain -2 dB\n"
      "Filter 6: ON HS 12 dB Fc 6000 Hz Gain 1.5 dB\n"
      "Filter 7: ON LP Fc 18000 Hz\n"
      "Filter 8: ON HPQ Fc 30 Hz Q 0.5\n"
      "Filter 9: ON PK Fc 500 Hz Gain 3 dB BW Oct 1\n");
  EXPECT_TRUE(p.hasPreamp);
  EXPECT_EQ(p.preamp, -6.5);
  // Notes are allowed here: the OFF filter and the bandwidth converted to Q each give one.
  for (const Message& m : p.messages) EXPECT_NE(m.severity, Severity::kError) << m.text;
  // Fatal on a mismatch, because the loop below indexes filters by the expected rows.
  ASSERT_EQ(p.filters.size(), 9u);
  const struct {
    FilterType type;
    bool on;
    double freq;
    double gain;
    double q;
    bool firstOrder;
    uint32_t line;
  } want[] = {
      {FilterType::kPeaking, true, 105, -3.2, 0.70, false, 4},
      {FilterType::kPeaking, true, 2000, 4, 2, false, 5},
      {FilterType::kHighShelf, false, 9000, 2, kButterworthQ, false, 6},
      {FilterType::kLowShelf, true, 80, 5, 0.9, false, 7},
      {FilterType::kLowShelf, true, 300, -2, kButterworthQ, true, 8},
      {FilterType::kHighShelf, true, 6000, 1.5, kButterworthQ, false, 9},
      {FilterType::kLowPass, true, 18000, 0, kButterworthQ, false, 10},
      {FilterType::kHighPass, true, 30, 0, 0.5, false, 11},
      {FilterType::kPeaking, true, 500, 3, std::sqrt(2.0), false, 12},  // 1 octave: Q sqrt 2
  };
  for (size_t i = 0; i < std::size(want); ++i) {
    const ProfileFilter& f = p.filters[i];
    EXPECT_EQ(f.type, want[i].type) << i;
    EXPECT_EQ(f.on, want[i].on) << i;
    // Exact comparison works because from_chars and the literal both give the double nearest to
    // the same decimal.
    EXPECT_EQ(f.freq, want[i].freq) << i;
    EXPECT_EQ(f.gain, want[i].gain) << i;
    // The Q of the last row is computed from its bandwidth, so a small tolerance is allowed.
    EXPECT_NEAR(f.q, want[i].q, 1e-12) << i;
    EXPECT_EQ(f.firstOrder, want[i].firstOrder) << i;
    EXPECT_EQ(f.line, want[i].line) << i;
  }
}

// Covers the separate and the glued unit; -3, -1.5 and their sum are exact in binary, so equality
// is sound.
TEST(ProfileParser, PreampLinesAddUp) {
  const Profile p = Parse("Preamp: -3 dB\nPreamp: -1.5dB\n");
  EXPECT_EQ(p.preamp, -4.5);
}

// Each row holds one bad line, its severity and a part of the expected message. In the first row
// the quoted text starts with a blank, because ParsePreamp quotes the body as it stands after the
// colon.
TEST(ProfileParser, EveryMalformedLineGivesItsMessage) {
  const struct {
    const char* line;
    Severity severity;
    const char* message;
  } rows[] = {
      {"Preamp: loud", Severity::kError, "malformed preamp \" loud\""},
      {"Preamp: -3 dB extra", Severity::kError, "malformed preamp"},
      {"Filter 1: PK Fc 100 Hz Gain 1 dB Q 1", Severity::kError, "expected ON or OFF"},
      {"Filter 1: ON", Severity::kError, "filter without a type"},
      {"Filter 1: ON XX Fc 100 Hz", Severity::kError, "unknown filter type \"XX\""},
      {"Filter 1: ON NO Fc 100 Hz", Severity::kWarning, "notch filter \"NO\" is not supported"},
      {"Filter 1: ON AP Fc 100 Hz", Severity::kWarning, "all-pass filter"},
      {"Filter 1: ON BP Fc 100 Hz Q 2", Severity::kWarning, "band-pass filter"},
      {"Filter 1: ON PK Gain 1 dB Q 1", Severity::kError, "filter without a frequency"},
      {"Filter 1: ON PK Fc 100 Hz Q 1", Severity::kError, "filter without a gain"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB", Severity::kError, "peaking filter without Q"},
      {"Filter 1: ON PK Fc abc Hz Gain 1 dB Q 1", Severity::kError,
       "malformed number \"abc\" after \"Fc\""},
      {"Filter 1: ON PK Fc nan Hz Gain 1 dB Q 1", Severity::kError, "malformed number \"nan\""},
      {"Filter 1: ON PK Fc 0x10 Hz Gain 1 dB Q 1", Severity::kError, "malformed number"},
      {"Filter 1: ON PK Fc 100 Hz Gain", Severity::kError, "no value after \"Gain\""},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1 T 3", Severity::kError,
       "unknown filter parameter \"T\""},
      {"Filter 1: ON PK Fc 100 Hz Fc 200 Hz Gain 1 dB Q 1", Severity::kError, "\"Fc\" given twice"},
      {"Filter 1: ON PK Fc -100 Hz Gain 1 dB Q 1", Severity::kError, "above 0 Hz"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 0", Severity::kError, "Q must be above 0"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1 BW Oct 1", Severity::kError, "both Q and BW"},
      {"Filter 1: ON LS 18dB Fc 100 Hz Gain 1 dB", Severity::kError, "shelf slope"},
      {"Preamp: -1e300 dB", Severity::kError, "preamp beyond 100 dB"},
      {"Filter 1: ON PK Fc 1e300 Hz Gain 1 dB Q 1", Severity::kError, "above 1 MHz"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1e300 dB Q 1", Severity::kError, "gain beyond 100 dB"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1e-9", Severity::kError, "Q 1e-09 outside"},
      {"Filter 1: ON PK Fc 100 Hz Gain 1 dB BW Oct 5000", Severity::kError, "outside 0.001"},
      {"Filter x: ON PK Fc 100 Hz Gain 1 dB Q 1", Severity::kError, "unknown command \"Filter x\""},
      {"Channel: L", Severity::kWarning, "command \"Channel\" is not supported"},
      {"Device: speakers", Severity::kWarning, "command \"Device\""},
      {"Include: other.txt", Severity::kWarning, "command \"Include\""},
      {"GraphicEQ: 25 -1; 40 2", Severity::kWarning, "command \"GraphicEQ\""},
      {"Convolution: room.wav", Severity::kWarning, "command \"Convolution\""},
      {"Delay: 10 ms", Severity::kWarning, "command \"Delay\""},
      {"Copy: L=R", Severity::kWarning, "command \"Copy\""},
      {"just some words", Severity::kError, "expected COMMAND: ..., found \"just some words\""},
      {"Bogus: 1", Severity::kError, "unknown command \"Bogus\""},
  };
  for (const auto& row : rows) {
    const Profile p = Parse(std::string("Preamp: -1 dB\n") + row.line + "\n");
    EXPECT_TRUE(p.filters.empty()) << row.line;
    // Fatal, because the checks below read messages[0]; it also shows that a bad line is reported
    // once and not once per stage.
    ASSERT_EQ(p.messages.size(), 1u) << row.line;
    EXPECT_EQ(p.messages[0].line, 2u);
    EXPECT_EQ(p.messages[0].severity, row.severity) << row.line;
    EXPECT_NE(p.messages[0].text.find(row.message), std::string::npos)
        << row.line << " gave: " << p.messages[0].text;
    // All of these messages, warnings included, must tell the user that the line had no effect.
    EXPECT_NE(p.messages[0].text.find("line skipped"), std::string::npos) << row.line;
  }
}

// These lines are used although part of them is ignored or inactive: three filters and three
// notes, one for each line in turn.
TEST(ProfileParser, NotesWhatItIgnores) {
  const Profile p = Parse(
      "Filter 1: ON LP Fc 100 Hz Gain 3 dB\n"
      "Filter 2: ON LS 6dB Fc 100 Hz Gain 3 dB Q 2\n"
      "Filter 3: OFF PK Fc 100 Hz Gain 3 dB Q 2\n");
  ASSERT_EQ(p.filters.size(), 3u);
  ASSERT_EQ(p.messages.size(), 3u);
  EXPECT_NE(p.messages[0].text.find("gain ignored"), std::string::npos);
  EXPECT_NE(p.messages[1].text.find("Q ignored"), std::string::npos);
  EXPECT_NE(p.messages[2].text.find("inactive band"), std::string::npos);
  for (const Message& m : p.messages) EXPECT_EQ(m.severity, Severity::kNote);
}

TEST(ProfileParser, RefusesOversizedTexts) {
  // The second line has 2 + 4095 = 4097 bytes, one over the limit. Being a comment does not help,
  // as the length is checked before comments are removed.
  const Profile longLine = ParseProfile("Preamp: -1 dB\n# " + std::string(4095, 'x') + "\n");
  EXPECT_FALSE(longLine.ok);
  EXPECT_EQ(longLine.fault, "line 2 longer than 4096 bytes");
  // Here 1 + 4095 bytes are exactly 4096; the carriage return is not counted.
  EXPECT_TRUE(ParseProfile("#" + std::string(4095, 'x') + "\r\n").ok) << "4096 bytes are allowed";
  // Consists of newlines only, so no single line is too long and the total size alone causes the
  // refusal.
  const Profile large = ParseProfile(std::string(kMaxProfileBytes + 1, '\n'));
  EXPECT_FALSE(large.ok);
  EXPECT_EQ(large.fault, "larger than 1048576 bytes");
}

// The escape character in the command must not reach the message, where it could control a
// terminal; Quote replaces it with '?'.
TEST(ProfileParser, ControlCharactersAreNotEchoed) {
  const Profile p = Parse(std::string("Bogus\x1b[2J: 1\n"));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].text.find('\x1b'), std::string::npos);
}

TEST(ProfileParser, ReadProfileFileReportsMissingFiles) {
  const ProfileFile f = ReadProfileFile("/nonexistent/profile.txt");
  EXPECT_FALSE(f.ok);
  // rfind from position 0 tests for a prefix. The reason after it comes from strerror and differs
  // between platforms.
  EXPECT_EQ(f.fault.rfind("cannot open: ", 0), 0u) << f.fault;
}

}  // namespace
}  // namespace halvo::profile_import
