// What the machine itself charges for the steps a first client's start-up is made of, so that its
// time can be read against a floor: a system call that does nothing; one of the session's shared
// files created on tmpfs and mapped with its pages (each of the session's two files, the lock
// object and the section, is three pages); and a request and answer between two processes over a
// stream socket, as each of the simulated driver's answers is. Run it pinned to one CPU as
// startup_bench is, so that the answering child shares the CPU with its client as adspsim does.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "engine/state_blocks.h"

namespace {

constexpr char kSharedMemoryFolder[] = "/dev/shm";
// A query's request prefix and its answer (status and version record), as the simulator gets them.
constexpr size_t kRequestBytes = 24;
constexpr size_t kAnswerBytes = 10;

void BM_SystemCall(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(::syscall(SYS_getppid));
  }
}
BENCHMARK(BM_SystemCall);

// A private folder on tmpfs for the benchmark's files, removed with them.
class TmpfsFolder {
 public:
  TmpfsFolder() {
    std::string pattern = std::string(kSharedMemoryFolder) + "/halvo-platform-bench.XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) m_Path = pattern;
  }
  ~TmpfsFolder() {
    std::error_code ignored;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
  }
  TmpfsFolder(const TmpfsFolder&) = delete;
  TmpfsFolder& operator=(const TmpfsFolder&) = delete;
  [[nodiscard]] const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
};

// Created exclusively, sized and mapped with its pages, as a first client makes each shared file;
// the time of that alone, then removed again untimed.
void BM_SharedFileCreatedAndMapped(benchmark::State& state) {
  const TmpfsFolder folder;
  if (folder.Path().empty()) return state.SkipWithError("no folder on tmpfs");
  const std::string path = folder.Path() + "/file";
  const size_t size = orvasonic::kEngineStateBytes;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    void* view =
        fd >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0
            ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
            : MAP_FAILED;
    const auto end = std::chrono::steady_clock::now();
    if (view == MAP_FAILED) {
      if (fd >= 0) ::close(fd);
      return state.SkipWithError("the file could not be created and mapped");
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    ::munmap(view, size);
    ::unlink(path.c_str());
    ::close(fd);
  }
  state.counters["pages"] = static_cast<double>((size + 4095) / 4096);
}
BENCHMARK(BM_SharedFileCreatedAndMapped)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A child that answers every request on its end of the socket until the other end closes.
class AnsweringChild {
 public:
  AnsweringChild() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_Ends.data()) != 0) return;
    m_Pid = ::fork();
    if (m_Pid == 0) {
      ::close(m_Ends[0]);
      std::array<char, kRequestBytes> request{};
      while (::recv(m_Ends[1], request.data(), request.size(), MSG_WAITALL) ==
                 static_cast<ssize_t>(request.size()) &&
             ::send(m_Ends[1], request.data(), kAnswerBytes, MSG_NOSIGNAL) ==
                 static_cast<ssize_t>(kAnswerBytes)) {
      }
      ::_exit(0);
    }
    ::close(m_Ends[1]);
  }
  ~AnsweringChild() {
    ::close(m_Ends[0]);  // the child sees the end and leaves
    if (m_Pid > 0) ::waitpid(m_Pid, nullptr, 0);
  }
  AnsweringChild(const AnsweringChild&) = delete;
  AnsweringChild& operator=(const AnsweringChild&) = delete;

  [[nodiscard]] bool Started() const { return m_Pid > 0; }
  [[nodiscard]] bool RoundTrip() const {
    std::array<char, kRequestBytes> buffer{};
    return ::send(m_Ends[0], buffer.data(), kRequestBytes, MSG_NOSIGNAL) ==
               static_cast<ssize_t>(kRequestBytes) &&
           ::recv(m_Ends[0], buffer.data(), kAnswerBytes, MSG_WAITALL) ==
               static_cast<ssize_t>(kAnswerBytes);
  }

 private:
  std::array<int, 2> m_Ends{-1, -1};
  pid_t m_Pid = -1;
};

void BM_RoundTripToAnotherProcess(benchmark::State& state) {
  const AnsweringChild child;
  if (!child.Started()) return state.SkipWithError("no answering child");
  for (auto _ : state) {
    if (!child.RoundTrip()) return state.SkipWithError("the child did not answer");
  }
}
BENCHMARK(BM_RoundTripToAnotherProcess)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
