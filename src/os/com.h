#pragma once

// COM on the calling thread, for the lifetime of a scope.
//
// Windows: the constructor calls CoInitialize(nullptr); the destructor calls CoUninitialize only
// when that call succeeded (S_OK, or S_FALSE when COM was already initialised on the thread), so
// that a thread whose COM was set up otherwise (RPC_E_CHANGED_MODE) is never unbalanced.
// POSIX: nothing.
//
// A ComScope belongs to the thread that made it: it must be destroyed on that thread, or the
// uninitialisation lands on another thread's count. It cannot be copied or moved.

namespace halvo::os {

class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  // True when this scope initialised COM and will uninitialise it; always false on POSIX.
  [[nodiscard]] bool Initialized() const { return initialized_; }

 private:
  bool initialized_ = false;
};

}  // namespace halvo::os
