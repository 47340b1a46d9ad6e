#include "cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "in_process_test.h"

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

struct UsageCase {
  std::vector<const char*> args;
  std::string message;  // the first line, without "halvofx: "
  std::string hint;     // the command named in the hint
};

const std::string kHugeWord(100000, 'w');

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
  };
  for (const UsageCase& c : cases) {
    std::string line;
    for (const char* a : c.args) line += std::string(" ") + a;
    SCOPED_TRACE("halvofx" + line);
    const Outcome o = Halvofx(c.args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(Lines(o.err), 2u) << o.err;
    EXPECT_LT(o.err.size(), 1000u);
    EXPECT_TRUE(o.err.starts_with("halvofx: " + c.message)) << o.err;
    EXPECT_NE(o.err.find("Try '" + c.hint + " --help' for more information.\n"), std::string::npos)
        << o.err;
  }
}

TEST(Cli, ListNeedsNoLibrary) {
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

}  // namespace
}  // namespace halvo::halvofx
