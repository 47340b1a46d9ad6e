// Two variants of one piece of work timed side by side: every benchmark iteration runs one round
// of the first variant and one round of the second on the same inputs, alternating which goes
// first, so that both see the same machine state. The counters give each variant's time per item
// and their ratio (first / second); run with --benchmark_repetitions to see the spread of rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace halvo::bench {

template <typename First, typename Second>
void RunPairedRounds(benchmark::State& state, int64_t itemsPerRound, First first, Second second,
                     const char* firstName, const char* secondName) {
  using Clock = std::chrono::steady_clock;
  Clock::duration firstTime{};
  Clock::duration secondTime{};
  bool firstGoesFirst = true;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const bool runFirst = (pass == 0) == firstGoesFirst;
      const Clock::time_point start = Clock::now();
      if (runFirst) {
        first();
      } else {
        second();
      }
      (runFirst ? firstTime : secondTime) += Clock::now() - start;
    }
    firstGoesFirst = !firstGoesFirst;
  }
  const double items = static_cast<double>(state.iterations()) * static_cast<double>(itemsPerRound);
  const double firstNs = std::chrono::duration<double, std::nano>(firstTime).count() / items;
  const double secondNs = std::chrono::duration<double, std::nano>(secondTime).count() / items;
  state.counters[std::string(firstName) + "_ns"] = firstNs;
  state.counters[std::string(secondName) + "_ns"] = secondNs;
  state.counters["ratio"] = firstNs / secondNs;
}

}  // namespace halvo::bench
