/*
 * These tests drive ParseCommandLine with short argument lists and compare the Command or the
 * error that comes back. The fixture builds the render set before each test, since names and
 * identifiers are resolved against it. Parse supplies the program name, so the tests write just
 * what a user would type after it.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "params/ParamMap.h"

namespace halvo::halvofx {
namespace {

class CommandLineTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no lookup runs on a set that did
  // not build.
  void SetUp() override { ASSERT_TRUE(m_RenderSet.Build()); }

  // The list is taken by value so that the program name can be put in front; parsing starts at
  // argv[1] and would otherwise skip the first real argument. The result owns its strings and may
  // outlive args.
  ParseResult Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "halvofx");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), m_RenderSet);
  }

  CParamMap m_RenderSet{params::kRenderSet};
};

TEST_F(CommandLineTest, SetResolvesNamesInAnyCaseAndIdentifiers) {
  // One line mixes a lower-case name, an identifier and a mixed-case name with a plain, a negative
  // fractional and an explicitly positive value.
  const ParseResult parsed = Parse({"set", "rndr_mute", "1", "362", "-3.5", "RNDR_Balance", "+10"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.kind, CommandKind::Set);
  ASSERT_EQ(parsed.command.changes.size(), 3u);
  EXPECT_EQ(parsed.command.changes[0].id, 2u);
  EXPECT_EQ(parsed.command.changes[0].name, "RNDR_MUTE");
  EXPECT_EQ(parsed.command.changes[0].value, 1.0);
  EXPECT_EQ(parsed.command.changes[1].id, 362u);
  EXPECT_EQ(parsed.command.changes[1].name, "RNDR_BAND3_R_GAIN");
  EXPECT_EQ(parsed.command.changes[1].value, -3.5);
  EXPECT_EQ(parsed.command.changes[2].id, 3u);
  EXPECT_EQ(parsed.command.changes[2].value, 10.0);
}

TEST_F(CommandLineTest, ListTakesAnOptionalPattern) {
  ParseResult parsed = Parse({"list"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.command.kind, CommandKind::List);
  EXPECT_EQ(parsed.command.pattern, "");
  parsed = Parse({"list", "*gain"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.command.pattern, "*gain");
}

TEST_F(CommandLineTest, LibraryOptionInBothSpellings) {
  ParseResult parsed = Parse({"--library", "/opt/x.so", "list"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.command.libraryPath, "/opt/x.so");
  parsed = Parse({"--library=/opt/y.so", "set", "2", "0"});
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.command.libraryPath, "/opt/y.so");
}

TEST_F(CommandLineTest, HelpNeedsNothingElse) {
  for (const char* help : {"--help", "-h"}) {
    const ParseResult parsed = Parse({help});
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.command.kind, CommandKind::Help);
  }
}

// Any mistake refuses the whole line, so that no change is made from a half-understood command.
TEST_F(CommandLineTest, RefusesMistakesAnywhereOnTheLine) {
  // The empty list leaves argc at 1, so it fails for want of a command, as does a library path
  // with nothing after it. The -2 comes after the command name, so it is refused by the parameter
  // lookup and not as an option.
  const std::vector<std::vector<const char*>> lines = {
      {},
      {"frobnicate"},
      {"--verbose", "list"},
      {"--library"},
      {"--library="},
      {"--library", "x.so"},
      {"list", "a", "b"},
      {"set"},
      {"set", "RNDR_MUTE"},
      {"set", "RNDR_MUTE", "1", "RNDR_BALANCE"},
      {"set", "RNDR_MUTE", "1", "RNDR_NO_SUCH", "1"},
      {"set", "CPTR_MAIN_ACTIVE", "1"},  // a capture parameter, not a render one
      {"set", "31", "1"},                // no render parameter has identifier 31
      {"set", "RNDR_MUTE", "1", "RNDR_BALANCE", "ten"},
      {"set", "RNDR_MUTE", "nan"},
      {"set", "RNDR_MUTE", "1.0.0"},
      {"set", "-2", "1"},
  };
  for (const auto& line : lines) {
    const ParseResult parsed = Parse(line);
    // The line is joined for the failure message, which would otherwise not tell which entry of
    // the table was accepted.
    std::string shown;
    for (const char* arg : line) shown += std::string(arg) + " ";
    EXPECT_FALSE(parsed.ok) << shown;
    EXPECT_FALSE(parsed.error.empty()) << shown;
  }
}

TEST_F(CommandLineTest, ErrorsNameTheCulprit) {
  EXPECT_NE(Parse({"set", "RNDR_NO_SUCH", "1"}).error.find("RNDR_NO_SUCH"), std::string::npos);
  const std::string badValue = Parse({"set", "rndr_mute", "loud"}).error;
  EXPECT_NE(badValue.find("loud"), std::string::npos);
  // The value is quoted as typed but the parameter in the table's spelling, hence capitals for a
  // name typed in lower case.
  EXPECT_NE(badValue.find("RNDR_MUTE"), std::string::npos);
}

TEST_F(CommandLineTest, LoadTakesAFileAndAnOptionalSection) {
  ParseResult parsed = Parse({"load", "evening.preset"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.kind, CommandKind::Load);
  EXPECT_EQ(parsed.command.presetFile, "evening.preset");
  EXPECT_FALSE(parsed.command.section.has_value());
  parsed = Parse({"--library", "/opt/x.so", "load", "evening.preset", "Late Night"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.command.section, "Late Night");
  // The three refusals are a missing file, a file argument that is present but empty, and one
  // argument too many.
  for (const std::vector<const char*>& line :
       std::vector<std::vector<const char*>>{{"load"}, {"load", ""}, {"load", "a", "b", "c"}}) {
    EXPECT_FALSE(Parse(line).ok) << line.size();
  }
}

}  // namespace
}  // namespace halvo::halvofx
