#pragma once

// The seam through which tests make an operating-system call fail.
//
// A concern that tests need to fail (the registry, the debugger output) reaches the system through
// a small struct of function pointers, its "calls". The body of each target defines the system's
// own calls; a CallTable holds the calls in force, which are the system's until a test installs
// its own with a ScopedCalls. A test usually copies the system's calls and replaces one member:
//
//   os::RegistryCalls failing = os::SystemRegistryCalls();
//   failing.queryValue = [](auto...) { return os::RegStatus::Failed; };
//   os::ScopedCalls scope(os::RegistryCallTable(), failing);
//
// Threading: installing and reading the calls in force are atomic, but a test installs its calls
// before it starts the work that uses them and restores them after that work has ended. Calls
// installed by a ScopedCalls must outlive it and everything that was started while it was in force.

#include <atomic>

namespace halvo::os {

template <typename Calls>
class CallTable {
 public:
  explicit CallTable(const Calls& system) : system_(system), current_(&system) {}
  CallTable(const CallTable&) = delete;
  CallTable& operator=(const CallTable&) = delete;

  // The calls in force: the system's unless a test has installed others.
  const Calls& Current() const { return *current_.load(std::memory_order_acquire); }
  const Calls& System() const { return system_; }

  // Puts `calls` in force; null puts the system's back.
  void Install(const Calls* calls) {
    current_.store(calls != nullptr ? calls : &system_, std::memory_order_release);
  }

 private:
  const Calls& system_;
  std::atomic<const Calls*> current_;
};

// Puts calls in force for its lifetime and then restores those it found.
template <typename Calls>
class ScopedCalls {
 public:
  ScopedCalls(CallTable<Calls>& table, const Calls& calls)
      : table_(table), previous_(&table.Current()) {
    table_.Install(&calls);
  }
  ~ScopedCalls() { table_.Install(previous_); }
  ScopedCalls(const ScopedCalls&) = delete;
  ScopedCalls& operator=(const ScopedCalls&) = delete;

 private:
  CallTable<Calls>& table_;
  const Calls* previous_;
};

}  // namespace halvo::os
