/*
 * Runs the importer on short profiles and checks the bands, messages, preset text and measured
 * response it returns. Most cases go through Import, which expects success, and then look for
 * messages by line, severity and a piece of text. Several also send the preset text through the
 * project's preset reader into a second engine and compare its words with those the import
 * measured. The rest cover refusals, random text and the effect of the sample rate.
 */
#include "profile_import/profile_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "params/ParamMap.h"
#include "params/param_names.h"
#include "preset_file.h"
#include "response/biquad_response.h"
#include "response/fresh_engine.h"

namespace halvo::profile_import {
namespace {

// ExpectPresetReadsBack builds its engine at this rate, so only results imported at it can be
// handed to that check.
constexpr double kFs = 48000.0;

// EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a value.
// After a failed import the test therefore goes on with a partly filled result.
ImportResult Import(const std::string& text, int equaliser = 1, double fs = kFs) {
  ImportResult r = ImportProfile(text, {equaliser, fs, "test.txt"});
  EXPECT_TRUE(r.ok) << r.fault;
  return r;
}

bool Says(const ImportResult& r, uint32_t line, Severity severity, const std::string& part) {
  for (const Message& m : r.messages) {
    if (m.line == line && m.severity == severity && m.text.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string AllMessages(const ImportResult& r) {
  std::string out;
  for (const Message& m : r.messages) out += DescribeMessage(m) + "\n";
  return out;
}

// The preset as the project's preset reader takes it, applied to an engine of its own: the
// engine's words must be those the import measured.
void ExpectPresetReadsBack(const ImportResult& r, int equaliser = 1) {
  // The preset reader looks names up in this map, so it has to be built before parsing. A failing
  // ASSERT in here leaves only this helper, not the test that called it.
  CParamMap renderSet(params::kRenderSet);
  ASSERT_TRUE(renderSet.Build());
  const shell::PresetParse parsed = shell::ParsePreset(r.presetText, "", renderSet);
  ASSERT_TRUE(parsed.ok) << shell::DescribeFault("preset", parsed.fault) << "\n" << r.presetText;
  // Has to hold before the loop, which uses one index for both lists.
  ASSERT_EQ(parsed.changes.size(), r.changes.size());
  response::FreshEngine engine(kFs);
  for (size_t i = 0; i < parsed.changes.size(); ++i) {
    EXPECT_EQ(parsed.changes[i].id, r.changes[i].id) << i;
    // Exact equality on doubles is meant: the preset holds the shortest text that reads back as
    // the same value, so nothing may be lost on the way.
    EXPECT_EQ(parsed.changes[i].value, r.changes[i].value) << r.changes[i].name;
    ASSERT_TRUE(engine.Set(parsed.changes[i].id, parsed.changes[i].value));
  }
  // Counts on the equalisers' targets following one another: equaliser 3 gives kEq1 + 2.
  const auto target =
      static_cast<response::Target>(static_cast<int>(response::Target::kEq1) + equaliser - 1);
  const auto bands =
      response::SectionsOf(engine.Params(), engine.Coefs(), target, response::Channel::kLeft);
  // r.engine has the input trim in front, so it is one longer and its band k + 1 stands against
  // bands[k].
  ASSERT_EQ(r.engine.size(), bands.size() + 1);
  // The trim is compared as the engine's word, because it has no entry in bands.
  EXPECT_EQ(engine.Coefs().inputTrim, orvasonic::GainWord(r.inputTrim));
  for (size_t k = 0; k < bands.size(); ++k) {
    const orvasonic::BiquadWords& a = bands[k].words;
    const orvasonic::BiquadWords& b = r.engine[k + 1].words;
    // All six words are compared exactly, since a tolerance could hide a value that changed
    // slightly on its way through the text.
    EXPECT_TRUE(a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2 &&
                a.shift == b.shift)
        << "band " << k + 1;
  }
}

const char kPeakingProfile[] =
    "# headphone correction, peaking only\n"
    "Preamp: -6.4 dB\n"
    "Filter 1: ON PK Fc 21 Hz Gain 6.7 dB Q 1.10\n"
    "Filter 2: ON PK Fc 105 Hz Gain -3.2 dB Q 0.70\n"
    "Filter 3: ON PK Fc 1250 Hz Gain 2.4 dB Q 1.41\n"
    "Filter 4: ON PK Fc 3300 Hz Gain -4.8 dB Q 4.00\n"
    "Filter 5: ON PK Fc 6100 Hz Gain 5.5 dB Q 3.20\n"
    "Filter 6: ON PK Fc 9000 Hz Gain -7.1 dB Q 2.50\n"
    "Filter 7: ON PK Fc 12500 Hz Gain 3.0 dB Q 0.90\n";

TEST(ProfileImport, PeakingProfileInsideTheLimitsLandsOnItsIntent) {
  const ImportResult r = Import(kPeakingProfile);
  // With nothing limited or fitted, what remains is the difference between the ideal design and
  // the engine's quantised words.
  EXPECT_LT(r.final.db, 0.05) << AllMessages(r);
  EXPECT_EQ(r.bands.size(), 7u);
  EXPECT_EQ(r.inputTrim, -6.4);
  for (const BandMapping& b : r.bands) {
    EXPECT_FALSE(b.outsideLimits) << b.band;
    // Exact again: values within the limits must pass through without rounding, which is applied
    // to fitted values only.
    EXPECT_EQ(b.written.freq, b.wanted.freq);
    EXPECT_EQ(b.written.gain, b.wanted.gain);
    EXPECT_EQ(b.written.q, b.wanted.q);
  }
  EXPECT_TRUE(Says(r, 0, Severity::kNote, "land within")) << AllMessages(r);
  // The intent is the profile's: at a band's frequency its gain plus the preamp, near enough.
  EXPECT_NEAR(IntendedDb(r, 1250, kFs) - EngineDb(r, 1250, kFs), 0.0, 0.05);
  ExpectPresetReadsBack(r);
}

TEST(ProfileImport, PlotShowsIntentAndEngine) {
  const ImportResult r = Import(kPeakingProfile);
  const response::Plot plot =
      PlotOfImport(r, kFs, response::LogGrid(response::kPlotFromHz, kFs / 2, 100), "test.txt");
  // Only active bands get a curve; the three unused ones and the trim get none.
  ASSERT_EQ(plot.curves.size(), 9u);  // seven bands, engine, intent
  EXPECT_EQ(plot.curves[7].id, "engine");
  EXPECT_TRUE(plot.curves[8].dashed);
  // Any grid point would do; it shows that the curve was computed at the frequencies of plot.freq
  // and in their order.
  EXPECT_NEAR(plot.curves[7].db[50], EngineDb(r, plot.freq[50], kFs), 1e-12);
  EXPECT_NE(response::RenderSvg(plot).find("the profile's intent, preamp included"),
            std::string::npos);
}

TEST(ProfileImport, PresetSetsBothChannelsOfEq1AndSwitchesItOn) {
  const ImportResult r = Import(kPeakingProfile);
  const std::string& t = r.presetText;
  EXPECT_NE(t.find("RNDR_IPEQ_ACTIVE = 1\n"), std::string::npos) << t;
  EXPECT_NE(t.find("RNDR_TRIM_INPUT = -6.4\n"), std::string::npos);
  EXPECT_NE(t.find("RNDR_BAND2_FREQ = 105\n"), std::string::npos);
  // The right-channel set must carry the same values as the left one.
  EXPECT_NE(t.find("RNDR_BAND2_R_GAIN = -3.2\n"), std::string::npos);
  // Only seven filters were given, so the last band has to be switched off explicitly.
  EXPECT_NE(t.find("RNDR_BAND10_ACTIVE = 0\n"), std::string::npos);
  EXPECT_NE(t.find("# band 2 from line 4: PK Fc 105 Hz Gain -3.2 dB Q 0.7\n"), std::string::npos);
  // In discrete mode too both channels get the profile.
  response::FreshEngine engine(kFs);
  // Set before the changes, so that the right channel takes its own set of parameters; had the
  // import written the left set only, the two channels would differ.
  ASSERT_TRUE(engine.Set(174, 1));  // RNDR_DISCRETE_EQ_MODE
  for (const PresetChange& c : r.changes) ASSERT_TRUE(engine.Set(c.id, c.value));
  const auto left = response::SectionsOf(engine.Params(), engine.Coefs(), response::Target::kEq1,
                                         response::Channel::kLeft);
  const auto right = response::SectionsOf(engine.Params(), engine.Coefs(), response::Target::kEq1,
                                          response::Channel::kRight);
  for (size_t k = 0; k < left.size(); ++k) EXPECT_EQ(left[k].words.b0, right[k].words.b0) << k;
}

TEST(ProfileImport, OtherEqualisersUseTheirOwnParameters) {
  const ImportResult eq2 = Import(kPeakingProfile, 2);
  EXPECT_NE(eq2.presetText.find("RNDR_IPEQ_2_ACTIVE = 1\n"), std::string::npos);
  EXPECT_NE(eq2.presetText.find("RNDR_PEQ2_BAND3_Q = 1.41\n"), std::string::npos);
  // EQ2 has no right-channel set, so no such name may turn up anywhere in the text.
  EXPECT_EQ(eq2.presetText.find("_R_"), std::string::npos);
  EXPECT_LT(eq2.final.db, 0.05);
  const ImportResult eq3 = Import(kPeakingProfile, 3);
  // The profile says 3.0; the shortest form drops the decimal.
  EXPECT_NE(eq3.presetText.find("RNDR_PEQ3_BAND7_GAIN = 3\n"), std::string::npos);
  EXPECT_LT(eq3.final.db, 0.05);
  ExpectPresetReadsBack(eq3, 3);
  // The number after the last equaliser must be refused and not fall back to EQ1.
  EXPECT_FALSE(ImportProfile(kPeakingProfile, {4, kFs, ""}).ok);
}

TEST(ProfileImport, ShelvesAndAPreamp) {
  const ImportResult r = Import(
      "Preamp: -4 dB\n"
      "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.71\n"
      "Filter 2: ON HSC Fc 10000 Hz Gain -3 dB Q 0.71\n"
      "Filter 3: ON LS Fc 40 Hz Gain 2 dB\n"
      "Filter 4: ON HS 12dB Fc 6000 Hz Gain 1.5 dB\n"
      "Filter 5: ON LS 6dB Fc 300 Hz Gain -2 dB\n");
  // Checked with ASSERT because the lines below index up to band 5.
  ASSERT_EQ(r.bands.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(r.bands[static_cast<size_t>(i)].outsideLimits) << i;
  // The first-order shelf has no exact section: fitted, and said so.
  EXPECT_TRUE(r.bands[4].outsideLimits);
  EXPECT_TRUE(Says(r, 6, Severity::kWarning, "6 dB shelf has no exact section")) << AllMessages(r);
  // Holds by design: the fit is taken only where it beats plain limiting.
  EXPECT_LE(r.bands[4].writtenError.db, r.bands[4].limitedError.db);
  EXPECT_LT(r.bands[4].writtenError.db, 0.5) << AllMessages(r);
  // The other four bands land on their filters, so the whole chain may miss the intent by hardly
  // more than this one band does.
  EXPECT_LT(r.final.db, r.bands[4].writtenError.db + 0.05) << AllMessages(r);
  EXPECT_NEAR(EngineDb(r, 1000, kFs) - IntendedDb(r, 1000, kFs), 0.0, 0.5);
  ExpectPresetReadsBack(r);
}

// The trim stays at 0 dB while the intent keeps +3 dB. The bell itself is matched, so the
// difference over the band is the preamp alone, about 3 dB.
TEST(ProfileImport, PositivePreampIsReportedAndCut) {
  const ImportResult r = Import("Preamp: 3 dB\nFilter 1: ON PK Fc 1000 Hz Gain -6 dB Q 1\n");
  EXPECT_EQ(r.inputTrim, 0.0);
  EXPECT_TRUE(Says(r, 0, Severity::kWarning, "positive preamp +3 dB cannot be applied"))
      << AllMessages(r);
  EXPECT_NEAR(r.final.db, 3.0, 0.05) << "the intent keeps the preamp";
}

// The first five filters each break a limit: Q too low, gain too high, Q too low on a shelf, and
// frequency too low on a bell and on a high-pass. The sixth is in range, but its Q of 2 cannot be
// applied.
TEST(ProfileImport, ValuesPastTheLimitsAreFittedNotPassedOn) {
  const ImportResult r = Import(
      "Filter 1: ON PK Fc 60 Hz Gain 4 dB Q 0.18\n"
      "Filter 2: ON PK Fc 3000 Hz Gain 22 dB Q 2\n"
      "Filter 3: ON LSC Fc 200 Hz Gain 6 dB Q 0.3\n"
      "Filter 4: ON PK Fc 10 Hz Gain 3 dB Q 1\n"
      "Filter 5: ON HP Fc 10 Hz\n"
      "Filter 6: ON LPQ Fc 5000 Hz Q 2\n");
  ASSERT_EQ(r.bands.size(), 6u);
  const BandLimits limits = LimitsAt(kFs);
  for (const BandMapping& b : r.bands) {
    // Asked of all six bands: whatever the profile holds, the values written must be ones the
    // engine allows.
    EXPECT_TRUE(WithinLimits(b.written, limits)) << b.band;
    // Band 6 takes another path: it is not outside the limits and gets the message about its Q
    // instead.
    if (b.band <= 5) {
      EXPECT_TRUE(b.outsideLimits) << b.band;
      EXPECT_LE(b.writtenError.db, b.limitedError.db) << b.band;
      EXPECT_TRUE(Says(r, b.line, Severity::kWarning, "plain limiting leaves")) << AllMessages(r);
    }
  }
  // A wide bell squeezed to Q 0.4 leaves less after the fit than after plain limiting.
  EXPECT_TRUE(r.bands[0].fitted) << AllMessages(r);
  // The margin of 0.3 dB asks for a real gain from the fit and not just a rounding difference.
  EXPECT_LT(r.bands[0].writtenError.db, r.bands[0].limitedError.db - 0.3) << AllMessages(r);
  EXPECT_TRUE(Says(r, 1, Severity::kWarning, "Q 0.18 below 0.4"));
  EXPECT_TRUE(Says(r, 2, Severity::kWarning, "gain 22 dB above 18 dB"));
  EXPECT_TRUE(Says(r, 6, Severity::kWarning, "Q 2 not applied")) << AllMessages(r);
  ExpectPresetReadsBack(r);
}

TEST(ProfileImport, MoreThanTenFiltersAndUnsupportedLines) {
  std::string text = "Device: Headphones\nChannel: all\n";
  for (int i = 1; i <= 12; ++i) {
    text += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(100 * i) +
            " Hz Gain 2 dB Q 2\n";
  }
  text += "Filter 13: ON NO Fc 50 Hz\nGraphicEQ: 20 0; 20000 0\nConvolution: x.wav\n";
  const ImportResult r = Import(text);
  EXPECT_EQ(r.bands.size(), 10u);
  EXPECT_TRUE(Says(r, 1, Severity::kWarning, "\"Device\" is not supported")) << AllMessages(r);
  EXPECT_TRUE(Says(r, 2, Severity::kWarning, "\"Channel\""));
  // A filter left out costs its whole response, here the 2 dB peak of the bell.
  EXPECT_TRUE(Says(r, 13, Severity::kWarning, "more than 10 filters: left out, leaving 2 dB at"))
      << AllMessages(r);
  EXPECT_TRUE(Says(r, 14, Severity::kWarning, "left out"));
  EXPECT_TRUE(Says(r, 15, Severity::kWarning, "notch"));
  EXPECT_TRUE(Says(r, 16, Severity::kWarning, "GraphicEQ"));
  EXPECT_TRUE(Says(r, 17, Severity::kWarning, "Convolution"));
  // The intent keeps the two filters left out: the difference shows them.
  EXPECT_GT(r.final.db, 1.5);
  for (size_t i = 1; i < r.messages.size(); ++i) {
    const uint32_t a = r.messages[i - 1].line;
    const uint32_t b = r.messages[i].line;
    EXPECT_TRUE(b == 0 || (a != 0 && a <= b)) << "messages in line order";
  }
  ExpectPresetReadsBack(r);
}

TEST(ProfileImport, OffFiltersBecomeInactiveBands) {
  const ImportResult r = Import(
      "Filter 1: OFF PK Fc 1000 Hz Gain 12 dB Q 1\nFilter 2: ON PK Fc 200 Hz Gain 1 dB Q 1\n");
  ASSERT_EQ(r.bands.size(), 2u);
  EXPECT_FALSE(r.bands[0].active);
  EXPECT_NE(r.presetText.find("RNDR_BAND1_ACTIVE = 0\n"), std::string::npos);
  // If the OFF filter counted in the intent, its 12 dB would show up here.
  EXPECT_LT(r.final.db, 0.05) << "an OFF filter is no part of the intent";
}

TEST(ProfileImport, RefusesWhatItCannotImport) {
  // In order: comments only; lines that give neither a filter nor a preamp; a comment line that is
  // too long although its content does not matter; and a text of bare line breaks over the size
  // limit.
  const struct {
    std::string text;
    const char* fault;
  } rows[] = {
      {"# nothing but comments\n\n", "nothing importable"},
      {"Channel: L\nFilter 1: ON BP Fc 100 Hz Q 1\nrubbish\n", "nothing importable"},
      {"Preamp: -1 dB\n" + std::string(5000, '#') + "\n", "line 2 longer than 4096 bytes"},
      {std::string(kMaxProfileBytes + 10, '\n'), "larger than 1048576 bytes"},
  };
  for (const auto& row : rows) {
    // Empty options mean EQ1 at 48000 Hz.
    const ImportResult r = ImportProfile(row.text, {});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.fault.find(row.fault), std::string::npos) << r.fault;
    // A refused import must not leave a preset behind that a caller could write out.
    EXPECT_TRUE(r.presetText.empty());
  }
  // The text is importable, so the refusal can only come from the rate of 0.
  EXPECT_FALSE(ImportProfile("Preamp: -1 dB\n", {1, 0.0, ""}).ok);
  EXPECT_TRUE(ImportProfile("Preamp: -1 dB\n", {}).ok) << "a preamp alone is importable";
}

TEST(ProfileImport, ArbitraryTextNeverPassesValuesOutsideTheLimits) {
  // Lines built from the format's own words and numbers of every size, in any order.
  const char* const words[] = {
      "Filter", "Filter 3:", ":",       "ON",     "OFF", "PK",   "LS",    "HSC",    "LP",
      "HPQ",    "NO",        "6dB",     "12dB",   "Fc",  "Gain", "Q",     "BW",     "Oct",
      "Hz",     "dB",        "Preamp:", "#",      "0",   "-0",   "1e308", "-1e308", "0.1",
      "5",      "-30",       "22000",   "1e-300", "nan", "\t",   "\x01",  "+"};
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  std::mt19937 random(13);
  // Taken at 48000 Hz, which is also the default rate of the options used below.
  const BandLimits limits = LimitsAt(kFs);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    for (int line = 0; line < 12; ++line) {
      // About half the lines get a valid beginning; purely random words would seldom form a filter
      // and the mapping would hardly be reached.
      text += random() % 2 ? "Filter: ON PK " : "";
      const int count = static_cast<int>(random() % 10);
      for (int w = 0; w < count; ++w) {
        text += std::string(words[random() % std::size(words)]) + " ";
      }
      text += "\n";
    }
    const ImportResult r = ImportProfile(text, {});
    // Being refused is a proper outcome for such text, as long as a reason is given.
    if (!r.ok) {
      EXPECT_FALSE(r.fault.empty());
      continue;
    }
    // Numbers such as 1e308 or nan in the text must not end up as an infinite or undefined
    // difference.
    EXPECT_TRUE(std::isfinite(r.final.db)) << text;
    for (const BandMapping& b : r.bands) EXPECT_TRUE(WithinLimits(b.written, limits)) << text;
  }
}

TEST(ProfileImport, FrequenciesFollowTheSampleRate) {
  // 22 kHz lies above 0.49 fs at 44100 Hz (21609 Hz) but not at 48000 Hz.
  const char text[] = "Filter 1: ON PK Fc 22000 Hz Gain -3 dB Q 2\n";
  // At 48000 Hz the top is 0.49 * 48000 = 23520 Hz, so 22000 Hz is taken as it stands.
  EXPECT_FALSE(Import(text, 1, 48000).bands[0].outsideLimits);
  const ImportResult r = Import(text, 1, 44100);
  EXPECT_TRUE(r.bands[0].outsideLimits);
  // The fit may choose a lower frequency than the limit, so only the upper bound is asked for.
  EXPECT_LE(r.bands[0].written.freq, 0.49 * 44100);
}

}  // namespace
}  // namespace halvo::profile_import
