/*
 * Runs whole command lines in process and checks exit status, standard output and standard error
 * against the documented behaviour. Most lines name no library or one that does not exist, which
 * shows which commands work without loading it. The usage cases go through one table, so that
 * mistakes found by CLI11 and mistakes found later by a command are held to the same form.
 */
#include "cli.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "in_process_test.h"
#include "support/temp_directory.h"

namespace halvo::halvofx {
namespace {

TEST(Cli, VersionNamesTheProjectVersion) {
  const Outcome o = Halvofx({"--version"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, std::string("halvofx ") + HALVO_VERSION + "\n");
}

TEST(Cli, HelpListsTheCommands) {
  const Outcome o = Halvofx({"--help"});
  EXPECT_EQ(o.status, 0);
  for (const char* command : {"list", "set", "load"}) {
    EXPECT_NE(o.out.find(command), std::string::npos) << command;
  }
  const Outcome set = Halvofx({"set", "--help"});
  EXPECT_EQ(set.status, 0);
  EXPECT_NE(set.out.find("NAME|ID VALUE"), std::string::npos) << set.out;
}

// An empty message leaves the wording open, for the cases where the text is CLI11's own; the
// status, the two lines and the hint are still checked.
struct UsageCase {
  std::vector<const char*> args;
  std::string message;  // the first line, without "halvofx: "
  std::string hint;     // the command named in the hint
};

// Far longer than the 400 bytes OneMessageLine keeps, so the size check below fails if a message
// is printed without passing through it.
const std::string kHugeWord(100000, 'w');

// Among the cases, "rndr_mute 1 3 abc" shows that names are found in lower case, that a number
// such as 3 stands for a parameter, and that a good first pair does not hide a mistake in the
// second. With "--nope list" the hint names list, since the command is recognised although an
// option before it is not.
TEST(Cli, AUsageErrorIsOneLineAndAHintToHelp) {
  const UsageCase cases[] = {
      {{}, "no command given", "halvofx"},
      {{"bogus"}, "unknown command \"bogus\"", "halvofx"},
      {{"--library"}, "", "halvofx"},
      {{"--nope", "list"}, "", "halvofx list"},
      {{"set", "RNDR_NOPE", "1"},
       "unknown render parameter \"RNDR_NOPE\" (halvofx list shows the names)",
       "halvofx set"},
      {{"set", "RNDR_MUTE"},
       "set takes NAME|ID VALUE pairs; \"RNDR_MUTE\" has no value",
       "halvofx set"},
      {{"set", "rndr_mute", "1", "3", "abc"},
       "value \"abc\" for RNDR_BALANCE is not a finite decimal number",
       "halvofx set"},
      {{"set", "2", "nan"},
       "value \"nan\" for RNDR_MUTE is not a finite decimal number",
       "halvofx set"},
      {{"set"}, "", "halvofx set"},
      {{"load"}, "", "halvofx load"},
      {{"list", "a", "b"}, "", "halvofx list"},
      // CLI11 repeats unexpected words: a line feed among them forges no second line, and a huge
      // one is cut.
      {{"list", "a", "b\nhalvofx: forged"}, "", "halvofx list"},
      {{"list", "a", kHugeWord.c_str()}, "", "halvofx list"},
      {{"set", "RNDR\nhalvofx: forged", "1"},
       "unknown render parameter \"RNDR?halvofx: forged\"",
       "halvofx set"},
  };
  for (const UsageCase& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    SCOPED_TRACE("halvofx" + line);
    const Outcome o = Halvofx(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Lines(o.err), 2u) << o.err;
    // The message is cut at 400 bytes plus "...", and the prefix and the hint add only a few dozen
    // more, so 1000 leaves room while the 100000-byte word would break it.
    EXPECT_LT(o.err.size(), 1000u);
    EXPECT_TRUE(o.err.starts_with("halvofx: " + c.message)) << o.err;
    EXPECT_NE(o.err.find("Try '" + c.hint + " --help' for more information.\n"), std::string::npos)
        << o.err;
  }
}

TEST(Cli, ListNeedsNoLibrary) {
  // The path does not exist, yet the status is 0: the library is loaded only when a command asks
  // the context for it, and list does not.
  const Outcome o = Halvofx({"--library", "/nonexistent/library", "list", "rndr_mute"});
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(o.out.starts_with("2\tRNDR_MUTE\tflag\n")) << o.out;
}

TEST(Cli, ALibraryThatDoesNotLoadIsNamedWithTheLoadersReason) {
  const Outcome o = Halvofx({"--library", "/nonexistent/halvo-library", "set", "RNDR_MUTE", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("cannot load the control library"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("halvo-library: "), std::string::npos) << o.err;  // then the reason
}

TEST(Cli, DescribeGivesTheTableAsDocumented) {
  const Outcome o = Halvofx({"describe", "--json", "RNDR_BAND6_*"});
  ASSERT_EQ(o.status, 0) << o.err;
  // With false as the third argument a bad document gives a discarded value instead of an
  // exception, so the assertion below can print the output that did not parse.
  const nlohmann::json table = nlohmann::json::parse(o.out, nullptr, false);
  ASSERT_TRUE(table.is_object()) << o.out;
  EXPECT_EQ(table["fs"], 48000.0);
  const nlohmann::json& parameters = table["parameters"];
  ASSERT_EQ(parameters.size(), 10u);  // TYPE ... ACTIVE, then the same of the right channel
  // The order within the block is fixed: index 0 is the type, 1 the frequency and 2 the gain, so
  // the gain of block 90 has id 92.
  const nlohmann::json& gain = parameters[2];
  EXPECT_EQ(gain["id"], 92);
  EXPECT_EQ(gain["name"], "RNDR_BAND6_GAIN");
  EXPECT_EQ(gain["handled"], true);
  EXPECT_EQ(gain["kind"], "gain");
  EXPECT_EQ(gain["unit"], "dB");
  EXPECT_EQ(gain["limits"], nlohmann::json({{"min", -18.0}, {"max", 18.0}}));
  EXPECT_EQ(gain["initial"], 0.0);
  EXPECT_EQ(gain["block"], 90);
  // The upper limit follows the sample rate: 0.49 * 48000 = 23520 Hz. The fraction is given beside
  // it so that a reader of the table can work it out for another rate.
  EXPECT_EQ(parameters[1]["limits"]["max"], 23520.0);
  EXPECT_EQ(parameters[1]["limits"]["maxFractionOfFs"], 0.49);
  EXPECT_EQ(parameters[0]["choices"][2], nlohmann::json({{"value", 2}, {"name", "high shelf"}}));

  const Outcome unhandled = Halvofx({"describe", "--json", "RNDR_MULTIBAND_ACTIVE"});
  // The whole object is compared, so an unhandled parameter must have these three fields and no
  // others, such as limits or a unit.
  EXPECT_EQ(nlohmann::json::parse(unhandled.out)["parameters"][0],
            nlohmann::json({{"id", 180}, {"name", "RNDR_MULTIBAND_ACTIVE"}, {"handled", false}}));
  const Outcome text = Halvofx({"describe", "RNDR_MULTIBAND_ACTIVE"});
  EXPECT_EQ(text.out, "180\tRNDR_MULTIBAND_ACTIVE\n    not handled by this engine\n");
}

// At 44100 Hz the highest frequency is 0.49 * 44100 = 21609 Hz, so the 30000 asked for is shown as
// limited to that. The second parameter is accepted although it changes no block.
TEST(Cli, ADryRunNeedsNoLibrary) {
  const Outcome o = Halvofx({"--library", "/nonexistent/library", "set", "--dry-run", "--fs",
                             "44100", "RNDR_BAND1_FREQ", "30000", "RNDR_DISCRETE_EQ_MODE", "1"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("RNDR_BAND1_FREQ (41) = 21609 Hz (asked 30000; limited to 16..21609)\n"
                       "  block 40: 13 words\n"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("RNDR_DISCRETE_EQ_MODE (174) = 1 (on)\n  no block"), std::string::npos)
      << o.out;
}

// A preset file of the test's own, removed with the object.
class PresetFile {
 public:
  explicit PresetFile(const std::string& text)
      : m_Path(m_Folder.WriteFile("halvofx_cli_test.preset", text).string()) {}
  [[nodiscard]] const std::string& Path() const { return m_Path; }

 private:
  // Must stay declared before m_Path: members are initialised in this order, and m_Path's
  // initialiser writes the file through m_Folder.
  const halvo::testing::TempDirectory m_Folder{"halvofx-cli-test"};
  const std::string m_Path;
};

TEST(Cli, LoadChecksAndDryRunsAFileWithoutTheLibrary) {
  // With Night named, both assignments count: the gain above the header and the mute inside the
  // section. The 40 dB is deliberately beyond the limit, which --check accepts and the dry run
  // shows cut to 18.
  const PresetFile good("RNDR_BAND2_GAIN = 40\n[Night]\nRNDR_MUTE = 1\n");
  const std::string path = good.Path();
  const Outcome check =
      Halvofx({"--library", "/nonexistent/library", "load", "--check", path.c_str(), "Night"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, path + " [Night]: 2 changes, every one handled by this engine\n");
  const Outcome dry = Halvofx({"load", "--dry-run", path.c_str()});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("RNDR_BAND2_GAIN (52) = 18 dB (asked 40; limited to -18..18)\n"
                         "  block 50: 13 words\n"),
            std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("RNDR_MUTE (2) = 1 (on)\n  block 2: 1 word\n"), std::string::npos);

  // The unhandled name stands on the second line, hence ":2:" in the message. The fault lies in
  // the file, so the status is 1.
  const PresetFile refused("RNDR_MUTE = 1\nRNDR_MULTIBAND_ACTIVE = 1\n");
  const Outcome unhandled = Halvofx({"load", "--check", refused.Path().c_str()});
  EXPECT_EQ(unhandled.status, 1);
  EXPECT_EQ(unhandled.err, "halvofx: " + refused.Path() +
                               ":2: RNDR_MULTIBAND_ACTIVE (180) is not handled by this engine; "
                               "loading would stop there\n");
  // The two modes exclude each other, so giving both is a usage error even though the file is
  // good.
  const Outcome both = Halvofx({"load", "--check", "--dry-run", path.c_str()});
  EXPECT_EQ(both.status, 2);
}

// Options are spelled --name on both targets: "/..." is a path (on Windows one on the current
// drive), never an option.
TEST(Cli, AnArgumentBeginningWithASlashIsNoOption) {
  // The file does not exist, so status 1 and its name in the message prove that the word arrived
  // as the path. Taken for an option, it would leave load without its file, and the answer would
  // be a usage error about a required argument.
  const Outcome o = Halvofx({"load", "--check", "/nonexistent/evening.preset"});
  EXPECT_EQ(o.status, 1) << o.err;
  EXPECT_EQ(o.err.find("required"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("evening.preset"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace halvo::halvofx
