#include "os/session_lock.h"

namespace halvo::os {

SessionLock::Guard& SessionLock::Guard::operator=(Guard&& other) noexcept {
  if (this != &other) {
    Release();
    m_Lock = other.m_Lock;
    other.m_Lock = nullptr;
  }
  return *this;
}

void SessionLock::Guard::Release() {
  if (m_Lock == nullptr) {
    return;
  }
  SessionLock* lock = m_Lock;
  m_Lock = nullptr;
  if (lock->m_HoldCount == 0) {
    return;  // the lock was closed under the guard, which released the hold already
  }
  if (--lock->m_HoldCount == 0) {
    lock->Unlock();
  }
}

SessionLock::Guard SessionLock::Acquire() {
  if (!IsOpen()) {
    return Guard();
  }
  // Nested holds on one handle share the outermost one: a second flock on the same descriptor
  // would be a no-op whose unlock released the outer hold as well.
  if (m_HoldCount == 0 && !Lock()) {
    return Guard();
  }
  ++m_HoldCount;
  return Guard(this);
}

}  // namespace halvo::os
