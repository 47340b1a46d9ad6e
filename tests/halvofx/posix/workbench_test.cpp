// halvofx as a tuning workbench against the simulated DSP daemon: the library loaded in this
// process holds the session where a test needs one, and halvofx runs as a program beside it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/posix/library_fixture.h"

extern char** environ;

namespace halvo::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string ReadFile(const std::string& path) {
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

class WorkbenchTest : public SessionFixture {
 protected:
  ProgramResult Halvofx(std::vector<std::string> args) {
    args.insert(args.begin(), {HalvofxPath(), "--library", LibraryPath()});
    return RunProgram(args);
  }
  nlohmann::json HalvofxJson(const std::vector<std::string>& args) {
    const ProgramResult run = Halvofx(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return nlohmann::json::parse(run.out, nullptr, false);
  }
  // The blocks the module holds, by block identifier.
  nlohmann::json Blocks() { return Sim().Module(5)["blocks"]; }
};

// Random changes through halvofx set, with values of each kind's range (some past the limits).
// Left out: the discrete EQ mode and the leveller switch, whose effects on a band's shift word and
// on the leveller's halving count depend on the order of the changes, which neither a preset file
// nor the stored settings keep (docs/halvofx.md, "What does not come back").
std::vector<std::string> RandomSetLine(std::mt19937& random) {
  const nlohmann::json table =
      nlohmann::json::parse(RunProgram({HalvofxPath(), "describe", "--json"}).out, nullptr, false);
  std::vector<nlohmann::json> handled;
  for (const nlohmann::json& p : table["parameters"]) {
    if (p["handled"] && p["id"] != 174 && p["id"] != 153) handled.push_back(p);
  }
  std::vector<std::string> line = {"set"};
  for (int i = 0; i < 30; ++i) {
    const nlohmann::json& p = handled[random() % handled.size()];
    double value = 0;
    const std::string kind = p["kind"];
    if (kind == "flag") {
      value = static_cast<double>(random() % 2);
    } else if (kind == "selector") {
      value = p["choices"][random() % p["choices"].size()]["value"];
    } else {
      value = std::uniform_real_distribution<double>(-30.0, 120.0)(random);
      if (kind == "frequency")
        value = std::uniform_real_distribution<double>(10.0, 24000.0)(random);
    }
    line.push_back(p["name"]);
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    line.push_back(text);
  }
  return line;
}

TEST_F(WorkbenchTest, ADryRunSendsNothingAndTouchesNoState) {
  StartSimulator();
  // No live session: the dry run makes none.
  const ProgramResult fresh = Halvofx({"set", "--dry-run", "RNDR_BAND6_GAIN", "1000"});
  EXPECT_EQ(fresh.exitCode, 0) << fresh.err;
  EXPECT_THAT(fresh.out, HasSubstr("dry run on no live session"));
  EXPECT_THAT(fresh.out,
              HasSubstr("RNDR_BAND6_GAIN (92) = 18 dB (asked 1000; limited to -18..18)"));
  EXPECT_THAT(Halvofx({"show", "RNDR_MUTE"}).err, HasSubstr("no live session"));
  EXPECT_EQ(ParameterRequests().size(), 0u);

  // A live session: its state stays as it was, and the record is the one a real set sends.
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Halvofx({"set", "RNDR_BAND6_ACTIVE", "1"}).exitCode, 0);
  const nlohmann::json before = HalvofxJson({"show", "--json"});
  const size_t requests = ParameterRequests().size();
  const nlohmann::json dry =
      HalvofxJson({"set", "--dry-run", "--json", "--bytes", "RNDR_BAND6_GAIN", "4.5"});
  EXPECT_EQ(dry["live"], true);
  EXPECT_EQ(HalvofxJson({"show", "--json"}), before);
  EXPECT_EQ(ParameterRequests().size(), requests);
  const nlohmann::json& change = dry["changes"][0];
  EXPECT_EQ(change["block"]["id"], 90);
  EXPECT_EQ(change["request"]["header"]["totalSize"], 64033);

  ASSERT_EQ(Halvofx({"set", "RNDR_BAND6_GAIN", "4.5"}).exitCode, 0);
  const std::vector<uint8_t> sent = FromHex(ParameterRequests().back()["data"]);
  const std::vector<uint8_t> shown = FromHex(change["request"]["recordBytes"]);
  ASSERT_LE(shown.size(), sent.size());
  EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + shown.size()), shown);
  EXPECT_EQ(ParameterRequests().back()["module"], change["request"]["header"]["moduleId"]);
}

TEST_F(WorkbenchTest, SetSaveLoadInAFreshSessionGivesTheSameBlocks) {
  std::mt19937 random(1225);
  const std::string preset = m_Dir.File("state.preset");
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    SetRegistry({});
    StartSimulator();
    HalvoFxHandle held = Open();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(Halvofx(RandomSetLine(random)).exitCode, 0);
    ASSERT_EQ(Halvofx({"sync"}).exitCode, 0);
    const nlohmann::json expected = Blocks();
    ASSERT_EQ(Halvofx({"save", preset}).exitCode, 0);
    ASSERT_EQ(Halvofx({"store"}).exitCode, 0);
    ASSERT_TRUE(Close(held));

    // A preset file loaded into a fresh session, on a DSP that lost every block.
    const std::string stored = ReadFile(m_sRegistry);
    SetRegistry({});
    StartSimulator();
    held = Open();
    ASSERT_NE(held, nullptr);
    const ProgramResult loaded = Halvofx({"load", preset});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(Blocks(), expected);
    ASSERT_TRUE(Close(held));

    // The stored settings seed a fresh session; sync sends its blocks.
    std::FILE* registry = std::fopen(m_sRegistry.c_str(), "wb");
    std::fwrite(stored.data(), 1, stored.size(), registry);
    std::fclose(registry);
    StartSimulator();
    held = Open();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(Halvofx({"sync"}).exitCode, 0);
    EXPECT_EQ(Blocks(), expected);
    ASSERT_TRUE(Close(held));
  }
}

TEST_F(WorkbenchTest, SyncBringsARestartedDspBackToTheEngine) {
  StartSimulator();
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(
      Halvofx({"set", "RNDR_BAND4_GAIN", "3", "RNDR_BAND4_ACTIVE", "1", "RNDR_MUTE", "1"}).exitCode,
      0);
  StartSimulator();  // the DSP restarts with nothing
  const ProgramResult sync = Halvofx({"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.err;
  EXPECT_THAT(sync.err, Not(HasSubstr("no session was open")));
  EXPECT_EQ(ParameterRequests().size(), 56u);  // one per block of the engine
  const nlohmann::json dry = HalvofxJson({"set", "--dry-run", "--json", "RNDR_BAND4_GAIN", "3"});
  nlohmann::json words = nlohmann::json::array();
  for (const nlohmann::json& w : dry["changes"][0]["block"]["words"]) words.push_back(w["value"]);
  EXPECT_EQ(Blocks()["70"], words);
  EXPECT_EQ(Blocks()["2"], nlohmann::json::array({1}));
}

TEST_F(WorkbenchTest, GetAnswersFromTheStoredSettingsWithoutASessionAndSaysSo) {
  SetRegistry({"\"Param92\"=hex:00,00,00,00,00,00,18,40"});  // 6.0
  const ProgramResult get = Halvofx({"get", "RNDR_BAND6_GAIN", "RNDR_ZEVO_HF_FREQUENCY"});
  EXPECT_EQ(get.exitCode, 0) << get.err;
  EXPECT_EQ(get.out,
            "RNDR_BAND6_GAIN (92) = 6 dB\n"
            "RNDR_ZEVO_HF_FREQUENCY (8) = 4500 Hz (not kept: decoded from Coefs treble word 9 (0 "
            "... fs / 2))\n");
  EXPECT_THAT(get.err, HasSubstr("no live session: the initial state at 48000 Hz and the stored "
                                 "settings"));
}

// `halvofx hold` as a child of its own, stopped by a signal.
class Holder {
 public:
  explicit Holder(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> texts = args;
    std::vector<char*> argv;
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    m_ErrFd = pipeFds[0];
  }
  ~Holder() {
    if (m_Pid > 0) Stop(SIGKILL);
    if (m_ErrFd >= 0) close(m_ErrFd);
  }
  // Reads standard error until `text` appeared (or the stream ended).
  bool WaitFor(const std::string& text) {
    char buffer[256];
    while (m_sErr.find(text) == std::string::npos) {
      const ssize_t got = read(m_ErrFd, buffer, sizeof buffer);
      if (got <= 0) return false;
      m_sErr.append(buffer, static_cast<size_t>(got));
    }
    return true;
  }
  int Stop(int signal) {
    kill(m_Pid, signal);
    int status = 0;
    waitpid(m_Pid, &status, 0);
    m_Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t m_Pid = -1;
  int m_ErrFd = -1;
  std::string m_sErr;
};

TEST_F(WorkbenchTest, HoldKeepsOneStateForASeriesOfSets) {
  StartSimulator();
  Holder hold({HalvofxPath(), "--library", LibraryPath(), "hold"});
  ASSERT_TRUE(hold.WaitFor("holding the session open"));
  const ProgramResult first = Halvofx({"set", "RNDR_BAND4_TYPE", "2", "RNDR_BAND4_FREQ", "3000"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_THAT(first.err, Not(HasSubstr("no session was open")));
  ASSERT_EQ(Halvofx({"set", "RNDR_BAND4_GAIN", "3"}).exitCode, 0);
  EXPECT_EQ(Halvofx({"get", "RNDR_BAND4_TYPE", "RNDR_BAND4_FREQ", "RNDR_BAND4_GAIN"}).out,
            "RNDR_BAND4_TYPE (70) = 2 (high shelf)\nRNDR_BAND4_FREQ (71) = 3000 Hz\n"
            "RNDR_BAND4_GAIN (72) = 3 dB\n");
  EXPECT_EQ(hold.Stop(SIGTERM), 0);
  EXPECT_THAT(Halvofx({"show", "RNDR_MUTE"}).err, HasSubstr("no live session"));

  // Without a holder, each set starts a fresh session and says so.
  const ProgramResult alone = Halvofx({"set", "RNDR_BAND4_GAIN", "3"});
  EXPECT_THAT(alone.err, HasSubstr("no session was open"));
}

}  // namespace
}  // namespace halvo::e2e
