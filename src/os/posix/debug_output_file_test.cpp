/*
 * Checks what the POSIX debug output really writes, by reading back the file that the environment
 * variable names. The fixture points the variable at a path in a fresh folder without creating the
 * file, so a missing file proves that nothing was written. The tests cover conversion to UTF-8,
 * line endings, the length limit, targets that take no lines, and several processes writing at
 * once.
 */
#include "os/debug_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace halvo::os {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test writes into a file of its own, named by HALVO_DEBUG_OUTPUT for the test's duration.
class PosixDebugOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    output_ = folder_.Path() / "debug.txt";
    ASSERT_EQ(setenv(kDebugOutputVariable, output_.c_str(), 1), 0);
  }
  void TearDown() override { unsetenv(kDebugOutputVariable); }
  std::string Output() const { return ReadFile(output_); }

  const halvo::testing::TempDirectory folder_{"halvo-debug-output"};
  fs::path output_;
};

TEST_F(PosixDebugOutput, AppendsEachLineAsUtf8) {
  WriteDebugLine(u"{ZevoIntelHaswell} a.cpp(1) [3]: trace first\n");
  // The three characters take two, three and four bytes in UTF-8; the last is a surrogate pair in
  // UTF-16.
  WriteDebugLine(u"second \u00E9\u20AC\U0001F3B5\n");
  EXPECT_EQ(Output(),
            "{ZevoIntelHaswell} a.cpp(1) [3]: trace first\n"
            "second \xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5\n");
}

TEST_F(PosixDebugOutput, EndsEveryLineWithOneLineFeed) {
  WriteDebugLine(u"no line feed");
  // An empty line still produces its line feed, hence the blank line in the result.
  WriteDebugLine(u"");
  WriteDebugLine(u"has one\n");
  EXPECT_EQ(Output(), "no line feed\n\nhas one\n");
}

TEST_F(PosixDebugOutput, NullLineWritesNothing) {
  WriteDebugLine(nullptr);
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(PosixDebugOutput, UnpairedSurrogateBecomesReplacementCharacter) {
  // A high surrogate followed by a letter, then a low surrogate with no high one before it: each
  // turns into U+FFFD, the bytes EF BF BD.
  const char16_t line[] = {u'a', 0xD800, u'b', 0xDC00, u'\n', 0};
  WriteDebugLine(line);
  // The literal is split before the "b" because that letter is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(Output(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\n");
}

TEST_F(PosixDebugOutput, OverlongLineIsCutAndStillEndsInLineFeed) {
  // The line feed is added after the cut, so it does not count towards the limit.
  WriteDebugLine(std::u16string(kMaxDebugLineUnits + 100, u'x').c_str());
  EXPECT_EQ(Output(), std::string(kMaxDebugLineUnits, 'x') + "\n");
}

TEST_F(PosixDebugOutput, CutNeverSplitsASurrogatePair) {
  // One unit short of the limit, so that the cut falls between the two halves of the pair; the
  // high half is then dropped as well.
  std::u16string line(kMaxDebugLineUnits - 1, u'x');
  line += u"\U0001F3B5 and more";
  WriteDebugLine(line.c_str());
  EXPECT_EQ(Output(), std::string(kMaxDebugLineUnits - 1, 'x') + "\n");
}

TEST_F(PosixDebugOutput, LongestLineOfNonAsciiFitsWhole) {
  // Three bytes for one unit is the most UTF-8 needs, so this line fills the writer's fixed buffer
  // up to the line feed and the terminator.
  const std::u16string line(kMaxDebugLineUnits, u'\u20AC');
  WriteDebugLine(line.c_str());
  std::string expected;
  for (size_t i = 0; i < kMaxDebugLineUnits; ++i) {
    expected += "\xE2\x82\xAC";
  }
  EXPECT_EQ(Output(), expected + "\n");
}

TEST_F(PosixDebugOutput, UnsetOrEmptyVariableDropsLines) {
  unsetenv(kDebugOutputVariable);
  WriteDebugLine(u"dropped\n");
  ASSERT_EQ(setenv(kDebugOutputVariable, "", 1), 0);
  WriteDebugLine(u"dropped too\n");
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(PosixDebugOutput, FileCreatedForOwnerOnly) {
  WriteDebugLine(u"x\n");
  const fs::perms perms = fs::status(output_).permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST_F(PosixDebugOutput, UnwritableTargetIsPassedOverAndKeepsErrno) {
  ASSERT_EQ(setenv(kDebugOutputVariable, folder_.Path().c_str(), 1), 0);  // a folder, not a file
  // Opening a folder for writing fails and sets errno; the caller must still find the value it had
  // before.
  errno = ERANGE;
  WriteDebugLine(u"goes nowhere\n");
  EXPECT_EQ(errno, ERANGE);
}

TEST_F(PosixDebugOutput, DashWritesToStandardError) {
  ASSERT_EQ(setenv(kDebugOutputVariable, kDebugOutputStandardError, 1), 0);
  const int captured = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(captured, 0);
  // The writer uses descriptor 2 directly, so the descriptor itself is redirected to the file, and
  // a copy is kept to restore it.
  const int savedStderr = dup(STDERR_FILENO);
  ASSERT_GE(savedStderr, 0);
  ASSERT_EQ(dup2(captured, STDERR_FILENO), STDERR_FILENO);
  WriteDebugLine(u"to standard error\n");
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(captured);
  EXPECT_EQ(Output(), "to standard error\n");
}

// Lines of processes writing at the same time each arrive whole: one write per line, O_APPEND.
TEST_F(PosixDebugOutput, LinesOfConcurrentProcessesNeverMix) {
  constexpr int kProcesses = 6;
  constexpr int kLinesEach = 200;
  constexpr size_t kLineUnits = 2000;  // the size of a long trace line
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each child repeats its own letter, 'a' to 'f', so a line shows who wrote it.
      std::u16string line(kLineUnits, static_cast<char16_t>(u'a' + p));
      line += u'\n';
      for (int i = 0; i < kLinesEach; ++i) {
        WriteDebugLine(line.c_str());
      }
      // Leaves without running destructors or exit handlers, so the child neither cleans up the
      // parent's fixture nor goes on to the remaining tests.
      _exit(0);
    }
    children.push_back(child);
  }
  // The file is complete only once every child has ended, so all are waited for before it is read.
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(Output());
  int count[kProcesses] = {};
  for (std::string line; std::getline(lines, line);) {
    ASSERT_EQ(line.size(), kLineUnits);
    const int writer = line[0] - 'a';
    ASSERT_TRUE(writer >= 0 && writer < kProcesses);
    // One foreign letter inside a line means that two writes were interleaved.
    ASSERT_EQ(line, std::string(kLineUnits, line[0])) << "a line of two writers";
    ++count[writer];
  }
  // Lost lines would pass the checks above, so the 200 lines of each writer are counted as well.
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(count[p], kLinesEach);
  }
}

}  // namespace
}  // namespace halvo::os
