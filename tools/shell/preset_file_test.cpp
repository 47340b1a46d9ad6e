/*
 * Checks preset parsing, fault descriptions and file reading, mostly through tables of cases. The
 * parsing tests use the program's own render set: one table pairs texts with the changes they must
 * give, another pairs faulty texts with the exact line and reason. The reading tests write files
 * into a temporary folder and read them back through ReadPresetFile. The expected values rely on
 * the render set's table, where 2 is RNDR_MUTE, 3 is RNDR_BALANCE and 14 is RNDR_IVOLUME_GAIN, so
 * renumbering or renaming these breaks the tests.
 */
#include "preset_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "params/ParamMap.h"
#include "support/temp_directory.h"

namespace halvo::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A PresetChange without its name, which ChangesCarryTheTablesSpelling checks. The defaulted
// comparison is exact for doubles; that works because the expected values, such as -12.5 and 0.25,
// have exact binary forms.
struct Applied {
  uint32_t line;
  uint32_t id;
  double value;
  bool operator==(const Applied&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Applied;
// a failed comparison then prints fields instead of raw bytes.
void PrintTo(const Applied& a, std::ostream* os) {
  *os << "{line " << a.line << ", id " << a.id << ", " << a.value << "}";
}

class PresetParseTest : public ::testing::Test {
 protected:
  // ParsePreset needs a built set. A fatal failure here makes GoogleTest skip the test body, so no
  // case runs on an unbuilt one.
  void SetUp() override { ASSERT_TRUE(m_RenderSet.Build()); }
  const CParamMap& RenderSet() const { return m_RenderSet; }

  std::vector<Applied> Changes(std::string_view text, std::string_view section = {}) {
    const PresetParse parse = ParsePreset(text, section, RenderSet());
    // EXPECT and not ASSERT, since the fatal form returns without a value and does not compile in
    // a function that returns one. After a failure the list is simply empty.
    EXPECT_TRUE(parse.ok) << parse.fault.line << ": " << parse.fault.reason;
    std::vector<Applied> applied;
    for (const PresetChange& c : parse.changes) applied.push_back({c.line, c.id, c.value});
    return applied;
  }

  CParamMap m_RenderSet{params::kRenderSet};
};

TEST_F(PresetParseTest, LinesThatApply) {
  const struct {
    const char* what;
    std::string text;
    std::string section;
    std::vector<Applied> expected;
  } cases[] = {
      {"empty file", "", "", {}},
      {"comments and blank lines only", "# a preset\n\n   \t\n  # indented\n", "", {}},
      {"name and identifier", "RNDR_MUTE = 1\n3 = -12.5\n", "", {{1, 2, 1.0}, {2, 3, -12.5}}},
      {"names in any case", "rndr_Mute=1\nRnDr_BaLaNcE = 4\n", "", {{1, 2, 1.0}, {2, 3, 4.0}}},
      {"blanks around everything", " \t RNDR_MUTE \t = \t 0 \t \n", "", {{1, 2, 0.0}}},
      {"comment after the value", "RNDR_MUTE = 1 # muted\n", "", {{1, 2, 1.0}}},
      {"no final line feed", "RNDR_MUTE = 1", "", {{1, 2, 1.0}}},
      {"CR LF line ends",
       "# x\r\nRNDR_MUTE = 1\r\nRNDR_BALANCE = 2\r\n",
       "",
       {{2, 2, 1.0}, {3, 3, 2.0}}},
      {"byte order mark", "\xEF\xBB\xBFRNDR_MUTE = 1\n", "", {{1, 2, 1.0}}},
      {"number forms",
       "3 = +2\n3 = -0.25\n3 = 1e2\n3 = .5\n3 = 7.\n3 = 2.5E-1\n",
       "",
       {{1, 3, 2.0}, {2, 3, -0.25}, {3, 3, 100.0}, {4, 3, 0.5}, {5, 3, 7.0}, {6, 3, 0.25}}},
      {"repeated parameter applies twice, in order",
       "3 = 1\n3 = 2\n",
       "",
       {{1, 3, 1.0}, {2, 3, 2.0}}},
      {"no section asked: every line",
       "2 = 1\n[Movie]\n3 = 5\n[Music]\n3 = -5\n",
       "",
       {{1, 2, 1.0}, {3, 3, 5.0}, {5, 3, -5.0}}},
      {"a section: the lines before the first section and its own",
       "2 = 1\n[Movie]\n3 = 5\n[Music]\n3 = -5\n14 = 2\n",
       "Music",
       {{1, 2, 1.0}, {5, 3, -5.0}, {6, 14, 2.0}}},
      {"section names in any case, blanks inside the brackets",
       "[ Late Night ]\n3 = 1\n",
       "late NIGHT",
       {{2, 3, 1.0}}},
      {"an empty section", "2 = 0\n[Quiet]\n[Loud]\n3 = 1\n", "Quiet", {{1, 2, 0.0}}},
      {"a UTF-8 section name", "[Kl\xC3\xA4nge]\n3 = 1\n", "Kl\xC3\xA4nge", {{2, 3, 1.0}}},
      {"line of exactly the longest length",
       "3 = 1" + std::string(kMaxPresetLineBytes - 5, ' ') + "\n",
       "",
       {{1, 3, 1.0}}},
      {"longest line with CR LF",
       "3 = 1" + std::string(kMaxPresetLineBytes - 5, ' ') + "\r\n",
       "",
       {{1, 3, 1.0}}},
  };
  // The trace names the failing row, and the non-fatal checks let the remaining rows run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Changes(c.text, c.section), c.expected);
  }
}

TEST_F(PresetParseTest, ChangesCarryTheTablesSpelling) {
  const PresetParse parse = ParsePreset("rndr_mute = 1\n 14 = 3\n", {}, RenderSet());
  ASSERT_TRUE(parse.ok);
  // Fatal, because the lines below index both elements.
  ASSERT_EQ(parse.changes.size(), 2u);
  EXPECT_STREQ(parse.changes[0].name, "RNDR_MUTE");
  EXPECT_STREQ(parse.changes[1].name, "RNDR_IVOLUME_GAIN");
}

// Every fault of any line refuses the whole file, also when it lies in a section that would not
// apply, and names the first faulty line.
TEST_F(PresetParseTest, FaultsRefuseTheWholeFile) {
  // 5 characters plus 4092 blanks make 4097, one over the limit. Trimming would leave a valid
  // line, so this also shows that the length is taken before trimming.
  const std::string longLine = "3 = 1" + std::string(kMaxPresetLineBytes - 4, ' ');
  // Rows worth care when editing: 4294967298 is 2^32 + 2 and would hit identifier 2 if it were cut
  // to 32 bits. In the last row the control character becomes "?", and "RNDR_?" plus 74 letters
  // make the 80 characters shown before the dots. Its "\x01" stands in a literal of its own, since
  // an "A" written right after it would be read as part of the escape.
  const struct {
    const char* what;
    std::string text;
    std::string section;
    uint32_t line;
    std::string reason;
  } cases[] = {
      {"unknown name", "3 = 1\nRNDR_NOTHING = 1\n", "", 2, "unknown parameter \"RNDR_NOTHING\""},
      {"capture-set name", "CPTR_MAIN_ACTIVE = 1\n", "", 1,
       "unknown parameter \"CPTR_MAIN_ACTIVE\""},
      {"identifier outside the render set", "31 = 1\n", "", 1, "unknown parameter identifier 31"},
      {"identifier beyond 32 bits", "4294967298 = 1\n", "", 1,
       "unknown parameter identifier 4294967298"},
      {"name and digits", "3x = 1\n", "", 1, "unknown parameter \"3x\""},
      {"malformed number", "RNDR_MUTE = 1.2.3\n", "", 1,
       "malformed number \"1.2.3\" for RNDR_MUTE"},
      {"two numbers", "RNDR_MUTE = 1 2\n", "", 1, "malformed number \"1 2\" for RNDR_MUTE"},
      {"hexadecimal", "RNDR_MUTE = 0x10\n", "", 1, "malformed number \"0x10\" for RNDR_MUTE"},
      {"sign alone", "RNDR_MUTE = -\n", "", 1, "malformed number \"-\" for RNDR_MUTE"},
      {"two signs", "RNDR_MUTE = +-1\n", "", 1, "malformed number \"+-1\" for RNDR_MUTE"},
      {"decimal comma", "RNDR_BALANCE = 0,5\n", "", 1, "malformed number \"0,5\" for RNDR_BALANCE"},
      {"NaN", "RNDR_MUTE = nan\n", "", 1, "NaN or infinity \"nan\" is no value for RNDR_MUTE"},
      {"NaN with payload", "3 = NAN(1)\n", "", 1,
       "NaN or infinity \"NAN(1)\" is no value for RNDR_BALANCE"},
      {"infinity", "3 = -Infinity\n", "", 1,
       "NaN or infinity \"-Infinity\" is no value for RNDR_BALANCE"},
      {"short infinity", "3 = +inf\n", "", 1,
       "NaN or infinity \"+inf\" is no value for RNDR_BALANCE"},
      {"beyond a double", "3 = 1e999\n", "", 1, "number \"1e999\" out of range for RNDR_BALANCE"},
      {"no value", "RNDR_MUTE =\n", "", 1, "no value for RNDR_MUTE"},
      {"value only a comment", "RNDR_MUTE = # one\n", "", 1, "no value for RNDR_MUTE"},
      {"no name", " = 1\n", "", 1, "no parameter name before \"=\""},
      {"no equals sign", "RNDR_MUTE 1\n", "", 1, "expected PARAMETER = VALUE"},
      {"line one byte too long", "# x\n" + longLine + "\n", "", 2, "line longer than 4096 bytes"},
      {"long comment line", std::string(kMaxPresetLineBytes + 1, '#'), "", 1,
       "line longer than 4096 bytes"},
      {"unclosed section", "[Movie\n", "", 1, "malformed section line (expected [NAME])"},
      {"text after the section", "[Movie] 3 = 1\n", "", 1,
       "malformed section line (expected [NAME])"},
      {"nested brackets", "[[Movie]]\n", "", 1, "malformed section line (expected [NAME])"},
      {"empty section name", "[  ]\n", "", 1, "empty section name"},
      {"repeated section", "[Movie]\n3 = 1\n[movie]\n", "", 3,
       "section [movie] repeats the one on line 1"},
      {"fault in a section that does not apply", "[Movie]\n3 = 1\n[Music]\n3 = nan\n", "Movie", 4,
       "NaN or infinity \"nan\" is no value for RNDR_BALANCE"},
      {"missing section", "3 = 1\n[Movie]\n3 = 2\n", "Music", 0, "no section [Music]"},
      {"section asked of a file without any", "3 = 1\n", "Movie", 0, "no section [Movie]"},
      {"control characters and long names are shown tamed",
       "RNDR_\x01" + std::string(100, 'A') + " = 1\n", "", 1,
       "unknown parameter \"RNDR_?" + std::string(74, 'A') + "...\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PresetParse parse = ParsePreset(c.text, c.section, RenderSet());
    EXPECT_FALSE(parse.ok);
    // Several rows have a valid change before the fault, as in "unknown name"; it must not survive
    // the refusal.
    EXPECT_THAT(parse.changes, IsEmpty());
    EXPECT_EQ(parse.fault.line, c.line);
    EXPECT_EQ(parse.fault.reason, c.reason);
  }
}

TEST(PresetFaultTest, DescriptionNamesFileAndLine) {
  EXPECT_EQ(DescribeFault("/p/x.preset", {12, "unknown parameter \"A\""}),
            "/p/x.preset:12: unknown parameter \"A\"");
  EXPECT_EQ(DescribeFault("x.preset", {0, "no section [A]"}), "x.preset: no section [A]");
}

class PresetReadTest : public ::testing::Test {
 protected:
  ::testing::AssertionResult Reads(const std::string& bytes) {
    const std::string path = m_Folder.WriteFile("p.preset", bytes).string();
    const PresetText read = ReadPresetFile(path.c_str());
    if (!read.ok) return ::testing::AssertionFailure() << read.fault.reason;
    // Compared by hand so that a mismatch does not print up to a mebibyte of text, as EXPECT_EQ
    // would try to.
    if (read.text != bytes) return ::testing::AssertionFailure() << "text differs";
    return ::testing::AssertionSuccess();
  }

  halvo::testing::TempDirectory m_Folder;
};

TEST_F(PresetReadTest, ReadsTheWholeFileUpToTheLimit) {
  EXPECT_TRUE(Reads(""));
  // The explicit length of 8 covers six characters of text, the zero byte and 0xFF; without it the
  // string would end at the zero byte. Reading must keep such bytes and leave judging them to the
  // parser.
  EXPECT_TRUE(Reads(std::string("3 = 1\n\0\xFF", 8)));
  // Exactly the limit, the largest size that is still accepted.
  EXPECT_TRUE(Reads(std::string(kMaxPresetFileBytes, '#')));
}

TEST_F(PresetReadTest, RefusesWhatItCannotRead) {
  // Kept in named strings because the table below holds their c_str() pointers, which must stay
  // valid until the loop ends.
  const std::string large =
      m_Folder.WriteFile("large", std::string(kMaxPresetFileBytes + 1, '#')).string();
  const std::string missing = (m_Folder.Path() / "missing.preset").string();
  const std::string folder = m_Folder.Path().string();
  // Reasons are compared by their start, since the system's own wording follows. The folder row
  // stops at "cannot " because platforms differ in whether opening a folder fails or reading from
  // it does.
  const struct {
    const char* what;
    const char* path;
    std::string reasonStart;
  } cases[] = {
      {"one byte over the limit", large.c_str(), "larger than 1048576 bytes"},
      {"missing file", missing.c_str(), "cannot open: "},
      {"a folder", folder.c_str(), "cannot "},
      {"no name", nullptr, "no preset file named"},
      {"empty name", "", "no preset file named"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const PresetText read = ReadPresetFile(c.path);
    EXPECT_FALSE(read.ok);
    // Matters most for the oversized file, whose bytes were already in the buffer when it was
    // refused.
    EXPECT_THAT(read.text, IsEmpty());
    EXPECT_THAT(read.fault.reason, ::testing::StartsWith(c.reasonStart));
    EXPECT_EQ(read.fault.line, 0u);
  }
}

}  // namespace
}  // namespace halvo::shell
