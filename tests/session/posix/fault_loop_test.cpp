// The fault loop: for every concern of the platform layer, and for allocations, a whole session
// (fault_session.cpp) runs with call N failed, N = 1, 2, ... until a session runs without meeting
// the fault (several N at once, each worker in a session namespace and device root of its own).
// Every run must end in bounded time, without a crash, a leak (the program runs under ASan/LSan in
// the preset native-asan), or a wrong success, and the next session of the same process must run
// clean.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/fault_injection.h"
#include "support/posix/library_host.h"

extern char** environ;

namespace halvo::e2e {
namespace {

// A session takes well under a second even under ASan; a run past this has hung.
constexpr auto kRunLimit = std::chrono::seconds(30);
// More calls than any concern makes in a session: the loop stops at the first clean run, and a
// concern that never gets there is a fault of its own.
constexpr uint32_t kMaxFailingCall = 2000;
constexpr uint32_t kMaxFailingAllocation = 4000;
constexpr char kFaultMark[] = "halvo fault injected:";
constexpr char kAllocationEnd[] = "not reached";
// Allocation numbers tried by one process of the host, one after the other.
constexpr uint32_t kAllocationBatch = 100;

struct RunResult {
  bool started = false;
  bool timedOut = false;
  int exitCode = -1;  // -1 when ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the program with the environment of this one plus `extra`, for at most kRunLimit; a run past
// it is killed.
RunResult RunBounded(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& extra, const TempDir& dir) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    if (!extra.contains(variable.substr(0, variable.find('=')))) environment.push_back(variable);
  }
  for (const auto& [name, value] : extra) environment.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  const std::string outPath = dir.File("run.out");
  const std::string errPath = dir.File("run.err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  RunResult run;
  pid_t pid = -1;
  run.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!run.started) return run;

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadFile(outPath);
  run.err = ReadFile(errPath);
  return run;
}

// One simulated DSP, registry, trace file and session namespace of its own, in which a host runs
// its sessions one after the other.
class Worker {
 public:
  explicit Worker(int index) : m_sSession(SessionName(index)) {
    WriteRegistry(m_sRegistry, {"\"Debug\"=dword:00000007"});
    std::ofstream(m_sPreset) << "RNDR_BALANCE = 7\n";
    m_Simulator = std::make_unique<Simulator>(m_sDeviceRoot, std::vector<std::string>{});
    EXPECT_TRUE(m_Simulator->Started()) << m_Simulator->StartError();
  }

  // One session with `fault` in its environment (a clean one, whose every call must succeed, when
  // empty); checks everything that must hold of any run and answers whether the session met the
  // fault.
  bool RunSession(const std::map<std::string, std::string>& fault, const std::string& what,
                  std::string* out = nullptr) {
    std::map<std::string, std::string> environment = {
        {"HALVO_REGISTRY", m_sRegistry},
        {"HALVO_DEVICE_ROOT", m_sDeviceRoot},
        {"HALVO_DEBUG_OUTPUT", m_Dir.File("trace.log")},
        {"HALVO_SESSION", m_sSession},
        {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0"},
        {"HALVO_FAULT_INJECTION", ""},
        {"HALVO_FAULT_ALLOCATION", ""}};
    for (const auto& [name, value] : fault) environment[name] = value;
    std::vector<std::string> args = {HALVO_FAULT_SESSION, LibraryPath(), m_sPreset};
    if (fault.empty()) args.push_back("--clean");
    const RunResult run = RunBounded(args, environment, m_Dir);
    EXPECT_TRUE(run.started) << what;
    EXPECT_FALSE(run.timedOut) << what << ": no answer within the limit\n" << run.out << run.err;
    EXPECT_EQ(run.signal, 0) << what << ": ended by signal " << run.signal << "\n" << run.err;
    EXPECT_EQ(run.exitCode, 0) << what << "\n" << run.out << run.err;
    std::filesystem::remove(m_Dir.File("trace.log"));
    // The simulator logs every request whole (64 KB of hex per change): keep its log small. It
    // appends, so a cut file goes on from its start.
    std::filesystem::resize_file(m_sDeviceRoot + ".log", 0);
    ExpectDelivered(run.out, what);
    if (out != nullptr) *out = run.out;
    return run.err.find(kFaultMark) != std::string::npos;
  }

 private:
  static std::string SessionName(int index) {
    const char* own = std::getenv("HALVO_SESSION");
    return std::string(own != nullptr ? own : "fault-loop") + "-" + std::to_string(index);
  }

  // No wrong success: every change the library reported delivered reached the simulated DSP.
  void ExpectDelivered(const std::string& out, const std::string& what) {
    const size_t at = out.rfind("delivered ");
    if (at == std::string::npos) return;  // the run failed, and said so above
    const int reported = std::stoi(out.substr(at + std::strlen("delivered ")));
    int blocks = 0;
    const nlohmann::json dump = m_Simulator->Dump();
    for (const nlohmann::json& module : dump["modules"]) {
      blocks += module["counts"].value("SetParameter", 0);
    }
    EXPECT_GE(blocks - m_DeliveredBlocks, reported)
        << what << ": changes reported delivered that the DSP never received\n"
        << out;
    m_DeliveredBlocks = blocks;
  }

  TempDir m_Dir;
  const std::string m_sSession;
  const std::string m_sRegistry = m_Dir.File("halvo.reg");
  const std::string m_sDeviceRoot = m_Dir.File("device");
  const std::string m_sPreset = m_Dir.File("balance.preset");
  std::unique_ptr<Simulator> m_Simulator;
  int m_DeliveredBlocks = 0;
};

// Sessions in namespaces of their own run side by side: a loop's calls N share out over workers.
constexpr int kWorkers = 4;

class FaultLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < kWorkers; ++i) m_Workers.push_back(std::make_unique<Worker>(i));
  }

  bool RunSession(const std::map<std::string, std::string>& fault, const std::string& what,
                  std::string* out = nullptr) {
    return m_Workers.front()->RunSession(fault, what, out);
  }

  // Runs attempt(worker, n) for n = 1, 2, ... on every worker at once until an attempt answers that
  // it found the end (or failed); answers the first such n, or limit + 1.
  template <typename Attempt>
  uint32_t ShareOut(uint32_t limit, Attempt attempt) {
    std::atomic<uint32_t> next{1};
    std::atomic<uint32_t> end{limit + 1};
    std::vector<std::thread> threads;
    for (const std::unique_ptr<Worker>& worker : m_Workers) {
      threads.emplace_back([&, &w = *worker] {
        for (uint32_t n = next++; n < end.load(); n = next++) {
          if (!attempt(w, n) || HasFailure()) {
            uint32_t seen = end.load();
            while (n < seen && !end.compare_exchange_weak(seen, n)) {
            }
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    return end.load();
  }

  // Fails call N = 1, 2, ... of the concern until a session does not reach it (the host runs the
  // next session, which must run clean, after each session that met the fault), then a clean
  // session of a process of its own must work.
  void Loop(os::OsConcern concern) {
    const std::string prefix = std::string(os::OsConcernName(concern)) + ":";
    const uint32_t end = ShareOut(kMaxFailingCall, [&](Worker& worker, uint32_t n) {
      const std::string value = prefix + std::to_string(n);
      return worker.RunSession({{"HALVO_FAULT_INJECTION", value}},
                               "HALVO_FAULT_INJECTION=" + value);
    });
    EXPECT_LE(end, kMaxFailingCall) << prefix << " the session still meets the fault";
    EXPECT_FALSE(RunSession({}, "the clean session after the " + prefix + " faults"));
  }

  std::vector<std::unique_ptr<Worker>> m_Workers;
};

TEST_F(FaultLoopTest, ACleanSessionMeetsNoFault) {
  EXPECT_FALSE(RunSession({}, "clean session"));
}

class FaultLoopConcernTest : public FaultLoopTest,
                             public ::testing::WithParamInterface<os::OsConcern> {};

TEST_P(FaultLoopConcernTest, EveryFailedCallIsAnsweredAndTheNextSessionWorks) {
  Loop(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Concerns, FaultLoopConcernTest,
                         ::testing::Values(os::OsConcern::kRegistry, os::OsConcern::kDebugOutput,
                                           os::OsConcern::kSharedMemory,
                                           os::OsConcern::kSessionLock,
                                           os::OsConcern::kDeviceInterface,
                                           os::OsConcern::kDynamicLibrary, os::OsConcern::kText,
                                           os::OsConcern::kCom, os::OsConcern::kStringResources),
                         [](const ::testing::TestParamInfo<os::OsConcern>& param) {
                           std::string name(os::OsConcernName(param.param));
                           std::erase(name, '-');
                           return name;
                         });

TEST_F(FaultLoopTest, EveryFailedAllocationIsAnsweredAndTheNextSessionWorks) {
  const uint32_t batches = kMaxFailingAllocation / kAllocationBatch;
  const uint32_t end = ShareOut(batches, [](Worker& worker, uint32_t batch) {
    const uint32_t first = (batch - 1) * kAllocationBatch + 1;
    const std::string range =
        std::to_string(first) + "-" + std::to_string(first + kAllocationBatch - 1);
    std::string out;
    worker.RunSession({{"HALVO_FAULT_ALLOCATION", range}}, "HALVO_FAULT_ALLOCATION=" + range, &out);
    return out.find(kAllocationEnd) == std::string::npos;
  });
  EXPECT_LE(end, batches) << "the session still allocates";
  EXPECT_FALSE(RunSession({}, "the clean session after the allocation faults"));
}

}  // namespace
}  // namespace halvo::e2e
