// halvofx response, plot and import: what they print and write for states given on the command
// line or in files, and their answers to mistakes. None of them needs a device.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "in_process_test.h"
#include "support/temp_directory.h"

namespace halvo::halvofx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// EQ1 on, band 1 a +6 dB peak at 1000 Hz, Q 1.
const std::vector<const char*> kPeak = {
    "--set", "RNDR_IPEQ_ACTIVE=1", "--set", "RNDR_BAND1_ACTIVE=1", "--set", "RNDR_BAND1_FREQ=1000",
    "--set", "RNDR_BAND1_GAIN=6",  "--set", "RNDR_BAND1_Q=1"};

// The head is taken by value, so each call grows a copy of its own and kPeak stays as it is for
// the next test. Only pointers are copied: a string whose c_str() goes in must live until Halvofx
// has returned.
std::vector<const char*> With(std::vector<const char*> head, const std::vector<const char*>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Binary mode hands back the bytes as they were written, with no line-end translation on Windows.
// A file that cannot be opened gives an empty string, so a picture or preset that was never
// written shows up as a failed HasSubstr in the test.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(ResponseCommand, JsonGivesThePeakOfTheBandAsSetAndTheTotal) {
  const Outcome o = Halvofx(With({"response", "eq1", "--json", "--points", "2001"}, kPeak));
  ASSERT_EQ(o.status, 0) << o.err;
  // The parse is a check as well: it throws, and so fails the test, when standard output holds
  // anything before or after the JSON document.
  const nlohmann::json json = nlohmann::json::parse(o.out);
  EXPECT_EQ(json["target"], "eq1");
  EXPECT_EQ(json["channel"], "left");
  EXPECT_EQ(json["fs"], 48000.0);
  const std::vector<double> total = json["total"]["db"];
  // This has to be an ASSERT: on an empty vector max_element returns end(), which the next line
  // must not dereference.
  ASSERT_EQ(total.size(), 2001u);
  EXPECT_NEAR(*std::max_element(total.begin(), total.end()), 6.0, 0.01);
  const nlohmann::json& band = json["sections"][0];
  EXPECT_EQ(band["name"], "EQ1 band 1");
  EXPECT_EQ(band["kind"], "peaking");
  EXPECT_EQ(band["freq_hz"], 1000.0);
  EXPECT_EQ(band["curve"]["db"], json["total"]["db"]);  // the only active band
  EXPECT_TRUE(json["sections"][1]["curve"].is_null());  // inactive bands have no curve
  EXPECT_LT(json["largest_difference"]["db"].get<double>(), 0.001);
}

TEST(ResponseCommand, TableAndCsvShowTotalsAndActiveBandsIdealBesideQuantised) {
  const Outcome table = Halvofx(With({"response", "eq1", "--points", "5"}, kPeak));
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_THAT(table.out, StartsWith("# response of eq1, left channel, fs 48000 Hz, state: --set"));
  EXPECT_THAT(table.out, HasSubstr("# EQ1 band 1: PK 1000 Hz +6 dB Q 1\n"));
  EXPECT_THAT(table.out, HasSubstr("largest difference between ideal and quantised"));

  const Outcome csv = Halvofx(With({"response", "eq1", "--csv", "--points", "5"}, kPeak));
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Four columns for the total are followed by the same four for band 1, and no other band has
  // columns because no other is active. The trailing "20," pins the first row to 20 Hz.
  EXPECT_THAT(csv.out, StartsWith("freq_hz,db,phase_deg,ideal_db,ideal_phase_deg,eq1_band1_db,"
                                  "eq1_band1_phase_deg,eq1_band1_ideal_db,"
                                  "eq1_band1_ideal_phase_deg\n20,"));
  // The header and one row for each of the 5 points make 5 + 1 = 6 lines.
  EXPECT_EQ(Lines(csv.out), 6u);
}

TEST(ResponseCommand, ChainSaysWhenTheOutputIsMuted) {
  // No target is named, so the response is that of the whole chain, as the first expectation pins.
  // Muting is reported as a remark and does not turn the command into a failure: the status stays
  // 0.
  const Outcome o = Halvofx(With({"response", "--points", "2", "--set", "RNDR_MUTE=1"}, kPeak));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("# response of chain,"));
  EXPECT_THAT(o.out, HasSubstr("the mute flag is set"));
}

TEST(ResponseCommand, ReadsAPresetAndItsSection) {
  const halvo::testing::TempDirectory dir;
  const std::string preset = (dir.Path() / "peak.preset").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it. The first line stands above the [Loud] header and switches
  // EQ1 on; band 2 comes from the section.
  std::ofstream(preset) << "RNDR_IPEQ_ACTIVE = 1\n[Loud]\nRNDR_BAND2_ACTIVE = 1\n"
                           "RNDR_BAND2_GAIN = -4\n";
  const Outcome o =
      Halvofx({"response", "eq1", "--points", "2", "--preset", preset.c_str(), "Loud"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, HasSubstr("state: " + preset + " [Loud]"));
  EXPECT_THAT(o.out, HasSubstr("# EQ1 band 2: PK"));

  // The temporary string lives until the end of the full expression, so its c_str() is valid for
  // the whole call. A preset that cannot be read is a failed file, status 1, not a mistake on the
  // line, status 2.
  const Outcome missing = Halvofx({"response", "--preset", (dir.Path() / "none").string().c_str()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr((dir.Path() / "none").string()));
}

TEST(ResponseCommand, MistakesAreUsageErrorsOfOneLine) {
  // Some of these are refused while the line is parsed, such as --fs 100, which lies below the
  // 8000 Hz limit. Others are found only afterwards, such as the --set without '=', which FromSets
  // refuses. Both kinds must look the same to the user. Each entry needs at least two words,
  // because the loop prints args[1].
  const std::vector<std::vector<const char*>> mistakes = {
      {"response", "eq4"},
      {"response", "--points", "1", "--set", "RNDR_MUTE=0"},
      {"response", "--channel", "middle"},
      {"response", "--set", "RNDR_MUTE"},
      {"response", "--set", "RNDR_NOSUCH=1"},
      {"response", "--set", "RNDR_MUTE=loud"},
      {"response", "--csv", "--json"},
      {"response", "--fs", "100"},
      {"plot", "eq1"},  // no -o
  };
  for (const std::vector<const char*>& args : mistakes) {
    const Outcome o = Halvofx(args);
    EXPECT_EQ(o.status, 2) << args[1] << " " << o.err;
    EXPECT_EQ(Lines(o.err), 2u) << o.err;  // the message and the hint to --help
  }
}

TEST(PlotCommand, WritesAnSvgPictureOrSaysWhyNot) {
  const halvo::testing::TempDirectory dir;
  const std::string svg = (dir.Path() / "eq1.svg").string();
  const Outcome o = Halvofx(With({"plot", "eq1", "-o", svg.c_str()}, kPeak));
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, StartsWith("wrote " + svg));
  const std::string picture = ReadFile(svg);
  EXPECT_THAT(picture, HasSubstr("<svg"));
  EXPECT_THAT(picture, HasSubstr("PK 1000 Hz +6 dB Q 1"));

  // The temporary directory is new and has no folder "no", so the file cannot be created there.
  // The command must not make the folders itself, and must name the path it was refused.
  const std::string nowhere = (dir.Path() / "no/such/folder.svg").string();
  const Outcome refused = Halvofx(With({"plot", "-o", nowhere.c_str()}, kPeak));
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("cannot write " + nowhere));
}

constexpr char kProfile[] =
    "Preamp: -3 dB\n"
    "Filter 1: ON PK Fc 100 Hz Gain -2.5 dB Q 0.7\n"
    "Filter 2: ON HS Fc 8000 Hz Gain 2 dB Q 0.71\n";

TEST(ImportCommand, WritesThePresetAndReportsEachBand) {
  const halvo::testing::TempDirectory dir;
  const std::string profile = (dir.Path() / "headphone.txt").string();
  std::ofstream(profile) << kProfile;
  const std::string preset = (dir.Path() / "headphone.preset").string();
  const std::string svg = (dir.Path() / "headphone.svg").string();
  const Outcome o = Halvofx(
      {"import", profile.c_str(), "--eq", "2", "-o", preset.c_str(), "--plot", svg.c_str()});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_THAT(o.out, StartsWith("import of " + profile + " into EQ2 at 48000 Hz\n"));
  EXPECT_THAT(o.out, HasSubstr("wrote " + preset));
  EXPECT_THAT(o.out, HasSubstr("wrote " + svg));
  // The prefix shows that --eq 2 took effect. The default EQ1 uses names without PEQ2, as the
  // piped run below expects, and "RNDR_BAND1_FREQ" does not occur inside "RNDR_PEQ2_BAND1_FREQ",
  // so neither check can pass for the other equaliser.
  EXPECT_THAT(ReadFile(preset), HasSubstr("RNDR_PEQ2_BAND1_FREQ"));
  EXPECT_THAT(ReadFile(svg), HasSubstr("<svg"));

  // Without -o the preset is the standard output and the report goes to standard error.
  const Outcome piped = Halvofx({"import", profile.c_str()});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_THAT(piped.out, HasSubstr("RNDR_BAND1_FREQ"));
  // A report line here would end up inside the preset when the output is redirected to a file.
  EXPECT_THAT(piped.out, Not(HasSubstr("import of")));
  EXPECT_THAT(piped.err, StartsWith("import of " + profile + " into EQ1"));
}

TEST(ImportCommand, UnreadableAndEmptyProfilesFail) {
  const halvo::testing::TempDirectory dir;
  const Outcome missing = Halvofx({"import", (dir.Path() / "none.txt").string().c_str()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("cannot open"));

  const std::string empty = (dir.Path() / "comments.txt").string();
  // This file opens and reads well but holds no filter, which is a failure of the file like the
  // missing one above, with the path at the front of the message.
  std::ofstream(empty) << "# nothing but a comment\n\n";
  const Outcome nothing = Halvofx({"import", empty.c_str()});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_THAT(nothing.err, HasSubstr(empty + ": "));

  // The same empty profile now gives 2 instead of 1: the equaliser number is refused before the
  // content of the file can decide the status.
  EXPECT_EQ(Halvofx({"import", empty.c_str(), "--eq", "4"}).status, 2);
}

}  // namespace
}  // namespace halvo::halvofx
