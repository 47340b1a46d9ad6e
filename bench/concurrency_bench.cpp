// Clients of one session sharing the device: 1, 2 and 8 client processes, each with the library
// loaded and a handle of its own, making HalvoFX_SetParameter changes (mute on and off, delivered
// to the simulated DSP driver) as fast as they can for a fixed time. Every benchmark iteration is
// one round of each client count, in an order that turns from iteration to iteration, so that all
// counts see the same machine.
//
// Counters (medians over the rounds; "worst_" the worst round):
//   changes_per_s_N      all N clients' changes per second together
//   ratio_N_vs_1         changes per second of N clients / of 1 client (goal: at least 1.0)
//   min_share_N          the smallest client's changes / the mean of the N clients (goal: 0.8)
//   max_over_min_2       the larger of 2 clients' changes / the smaller one's
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "bench_session.h"
#include "os/dynamic_library.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMute = 2;  // RNDR_MUTE
constexpr int kMaxClients = 8;
constexpr std::array<int, 3> kClientCounts = {1, 2, 8};
constexpr std::chrono::milliseconds kWindow{200};     // the time of one round's changes
constexpr std::chrono::seconds kStartLimit{20};       // for the clients to be ready
constexpr std::chrono::microseconds kStartPoll{100};  // how often a ready client looks at `go`
constexpr int kRounds = 15;
static_assert(kClientCounts[0] == 1, "the yardstick of the ratios comes first");
constexpr std::size_t kCacheLine = 64;

// What the clients of one round and the program share: when to start and stop, and the count of
// changes each client made so far (each on a cache line of its own, so that counting costs a
// client nothing the others see).
struct Board {
  std::atomic<int> ready{0};
  std::atomic<int> failed{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  struct alignas(kCacheLine) Count {
    std::atomic<uint64_t> changes{0};
  };
  Count counts[kMaxClients];
};

// A Board in memory shared with forked clients.
class SharedBoard {
 public:
  SharedBoard()
      : m_Memory(mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0)) {
    if (m_Memory != MAP_FAILED) m_Board = new (m_Memory) Board();
  }
  ~SharedBoard() {
    if (m_Board != nullptr) munmap(m_Memory, sizeof(Board));
  }
  SharedBoard(const SharedBoard&) = delete;
  SharedBoard& operator=(const SharedBoard&) = delete;
  [[nodiscard]] Board* Get() const { return m_Board; }

 private:
  void* m_Memory;
  Board* m_Board = nullptr;
};

// A client process's whole life: load the library, open a handle, wait for the start, change
// until told to stop. Never returns.
[[noreturn]] void RunClient(Board& board, int index) {
  const halvo::os::DynamicLibrary library =
      halvo::os::DynamicLibrary::LoadFromPath(HALVO_BENCH_LIBRARY);
  const auto initialize = library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  const auto setParameter = library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  const auto uninitialize = library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  HalvoFxHandle handle =
      initialize && setParameter && uninitialize ? initialize(nullptr, 0, nullptr) : nullptr;
  if (handle == nullptr) {
    board.failed.fetch_add(1);
    _exit(1);
  }
  board.ready.fetch_add(1);
  while (!board.go.load(std::memory_order_acquire)) std::this_thread::sleep_for(kStartPoll);
  std::atomic<uint64_t>& count = board.counts[index].changes;
  double value = 1.0;
  uint64_t changes = 0;
  while (!board.stop.load(std::memory_order_relaxed)) {
    if (setParameter(handle, kMute, value) != 1) {
      board.failed.fetch_add(1);
      break;
    }
    value = 1.0 - value;
    count.store(++changes, std::memory_order_relaxed);
  }
  static_cast<void>(uninitialize(handle));
  _exit(0);
}

struct RoundResult {
  bool ok = false;
  double changesPerSecond = 0.0;
  double minShare = 0.0;    // the smallest client's changes / the mean
  double maxOverMin = 0.0;  // the largest client's changes / the smallest one's
};

// One round of `clients` processes changing at once for kWindow.
RoundResult RunRound(int clients) {
  SharedBoard shared;
  Board* board = shared.Get();
  if (board == nullptr) return {};
  std::vector<pid_t> children;
  for (int i = 0; i < clients; ++i) {
    const pid_t child = fork();
    if (child == 0) RunClient(*board, i);
    if (child > 0) children.push_back(child);
  }
  const Clock::time_point startLimit = Clock::now() + kStartLimit;
  while (board->ready.load() + board->failed.load() < clients && Clock::now() < startLimit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const bool started = static_cast<int>(children.size()) == clients && board->failed.load() == 0 &&
                       board->ready.load() == clients;
  std::vector<uint64_t> counts(static_cast<std::size_t>(clients), 0);
  Clock::duration took{};
  if (started) {
    const Clock::time_point begin = Clock::now();
    board->go.store(true, std::memory_order_release);
    std::this_thread::sleep_for(kWindow);
    for (int i = 0; i < clients; ++i)
      counts[static_cast<std::size_t>(i)] = board->counts[i].changes;
    took = Clock::now() - begin;
  }
  board->stop.store(true);
  board->go.store(true, std::memory_order_release);
  for (const pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
  }
  RoundResult result;
  const auto [fewest, most] = std::minmax_element(counts.begin(), counts.end());
  if (!started || board->failed.load() != 0 || *fewest == 0) return result;
  const double total = static_cast<double>(std::accumulate(counts.begin(), counts.end(), 0ull));
  result.ok = true;
  result.changesPerSecond = total / std::chrono::duration<double>(took).count();
  result.minShare = static_cast<double>(*fewest) / (total / clients);
  result.maxOverMin = static_cast<double>(*most) / static_cast<double>(*fewest);
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Each client count's results over the rounds.
struct Series {
  std::vector<double> rates;
  std::vector<double> minShares;
  std::vector<double> maxOverMins;
};

void BM_ConcurrentClients(benchmark::State& state) {
  // A private device root served by adspsim, an empty registry and a session namespace of the
  // program's own.
  halvo::bench::Session session;
  if (!session.Serving()) return state.SkipWithError("adspsim did not start");
  std::array<Series, kClientCounts.size()> series;
  std::size_t firstOfRound = 0;
  for (auto _ : state) {
    Clock::duration roundTime{};
    for (std::size_t step = 0; step < kClientCounts.size(); ++step) {
      const std::size_t variant = (firstOfRound + step) % kClientCounts.size();
      const Clock::time_point begin = Clock::now();
      const RoundResult result = RunRound(kClientCounts[variant]);
      roundTime += Clock::now() - begin;
      if (!result.ok) return state.SkipWithError("a client failed");
      series[variant].rates.push_back(result.changesPerSecond);
      series[variant].minShares.push_back(result.minShare);
      series[variant].maxOverMins.push_back(result.maxOverMin);
    }
    firstOfRound = (firstOfRound + 1) % kClientCounts.size();
    state.SetIterationTime(std::chrono::duration<double>(roundTime).count());
  }
  for (std::size_t variant = 0; variant < kClientCounts.size(); ++variant) {
    const std::string clients = std::to_string(kClientCounts[variant]);
    const Series& own = series[variant];
    state.counters["changes_per_s_" + clients] = Median(own.rates);
    if (kClientCounts[variant] == 1) continue;
    std::vector<double> ratios;
    for (std::size_t round = 0; round < own.rates.size(); ++round)
      ratios.push_back(own.rates[round] / series[0].rates[round]);
    state.counters["ratio_" + clients + "_vs_1"] = Median(ratios);
    state.counters["worst_ratio_" + clients + "_vs_1"] =
        *std::min_element(ratios.begin(), ratios.end());
    state.counters["min_share_" + clients] = Median(own.minShares);
    state.counters["worst_min_share_" + clients] =
        *std::min_element(own.minShares.begin(), own.minShares.end());
    if (kClientCounts[variant] == 2) {
      state.counters["max_over_min_2"] = Median(own.maxOverMins);
      state.counters["worst_max_over_min_2"] =
          *std::max_element(own.maxOverMins.begin(), own.maxOverMins.end());
    }
  }
}
BENCHMARK(BM_ConcurrentClients)->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
