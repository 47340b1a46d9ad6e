// `halvofx serve` as a process (Linux, simulated DSP): it prints the page's address with its
// token, serves it, warns when bound past the loopback address, and stops cleanly on SIGINT and
// SIGTERM, closing its handle; its options are checked before anything starts.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/posix/library_fixture.h"

extern char** environ;

namespace halvo::serve::testing {
namespace {

// halvofx serve running with its standard output and error in files.
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& options, const std::string& folder)
      : m_sOut(folder + "/serve.out"), m_sErr(folder + "/serve.err") {
    std::vector<std::string> args = {e2e::HalvofxPath(), "serve", "--no-open"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, m_sOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, m_sErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (posix_spawn(&m_nPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_nPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ServeProcess() {
    if (m_nPid > 0) {
      kill(m_nPid, SIGKILL);
      waitpid(m_nPid, nullptr, 0);
    }
  }

  // The first line of standard output, once written.
  std::string Address() {
    for (int i = 0; i < 200; ++i) {
      std::ifstream in(m_sOut);
      std::string line;
      if (std::getline(in, line) && in.good()) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return {};
  }
  // Sends the signal and waits for the exit status (-1: killed, or still running after 5 s).
  int Stop(int signal) {
    kill(m_nPid, signal);
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(m_nPid, &status, WNOHANG) == m_nPid) {
        m_nPid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  std::string Err() const {
    std::ifstream in(m_sErr);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string m_sOut;
  std::string m_sErr;
  pid_t m_nPid = -1;
};

class ServeProcessTest : public e2e::SessionFixture {};

TEST_F(ServeProcessTest, PrintsItsAddressAndStopsCleanlyOnEitherSignal) {
  StartSimulator();
  for (int signal : {SIGINT, SIGTERM}) {
    ServeProcess serve({}, m_Dir.Path().string());
    const std::string address = serve.Address();
    std::smatch match;
    ASSERT_TRUE(std::regex_match(address, match,
                                 std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{64}))")))
        << address << serve.Err();
    httplib::Client client("127.0.0.1", std::stoi(match[1]));
    const httplib::Result status = client.Get("/api/status", {{"X-Halvo-Token", match[2].str()}});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_NE(status->body.find("\"connected\":true"), std::string::npos) << status->body;
    EXPECT_EQ(serve.Stop(signal), 0) << serve.Err();
    EXPECT_NE(serve.Err().find("halvofx: stopped"), std::string::npos) << serve.Err();
    // The handle was closed: the trace shows the exit of its HalvoFX_Uninitialize.
    bool closed = false;
    for (const e2e::TraceLine& line : Trace()) {
      closed |= line.message.find("HalvoFX_Uninitialize(...)=1") != std::string::npos;
    }
    EXPECT_TRUE(closed);
    ClearTrace();
  }
}

TEST_F(ServeProcessTest, WarnsWhenBoundPastTheLoopbackAddress) {
  StartSimulator();
  ServeProcess serve({"--bind", "0.0.0.0"}, m_Dir.Path().string());
  EXPECT_EQ(serve.Address().rfind("http://0.0.0.0:", 0), 0u);
  EXPECT_EQ(serve.Stop(SIGINT), 0);
  EXPECT_NE(serve.Err().find("warning: serving on 0.0.0.0"), std::string::npos) << serve.Err();
}

TEST(ServeArguments, AreCheckedBeforeAnythingStarts) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"--port", "65536"}, "--port"}, {{"--port", "-1"}, "--port"},
      {{"--port"}, "--port"},          {{"--bind", ""}, "an address is needed"},
      {{"--open"}, "--open"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {e2e::HalvofxPath(), "serve"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const e2e::ProgramResult run = e2e::RunProgram(args);
    EXPECT_EQ(run.exitCode, 2) << c.args.front() << ": " << run.err;
    EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
}

}  // namespace
}  // namespace halvo::serve::testing
