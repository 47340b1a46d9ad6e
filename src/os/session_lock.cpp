#include "os/session_lock.h"

#include <atomic>
#include <cstring>
#include <string>

namespace halvo::os {
namespace {

// The change record (where it lives: os/session_lock.h). Only the lock's holder writes it,
// and a killed holder's stores are all visible to the next one; `recorded` is stored last when a
// change is recorded and first when it is cleared, so the next holder never reads a half record.
struct ChangeRecord {
  std::atomic<uint32_t> recorded;  // 1: `id` and `value` are the change in progress
  uint32_t id;
  double value;
};
static_assert(sizeof(ChangeRecord) == SessionLock::kRecordBytes);
static_assert(std::atomic<uint32_t>::is_always_lock_free, "shared between processes");

ChangeRecord* RecordAt(void* record) {
  return static_cast<ChangeRecord*>(record);
}

}  // namespace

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

bool SessionLock::Open(const char16_t* objectName, std::chrono::milliseconds limit) {
  if (IsOpen() || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity) {
    return false;
  }
  // A fresh record is all zeros: no change in progress.
  if (!OpenLock(objectName)) {
    return false;
  }
  std::char_traits<char16_t>::copy(m_Name, objectName,
                                   std::char_traits<char16_t>::length(objectName) + 1);
  m_Limit = limit;
  m_HoldCount = 0;
  return true;
}

void SessionLock::Close() {
  if (m_HoldCount > 0) {
    m_HoldCount = 0;
    Unlock();
  }
  CloseLock();
  m_Name[0] = 0;
}

SessionLock::Guard SessionLock::Acquire() {
  if (!IsOpen()) {
    return Guard();
  }
  // Nested holds on one handle share the outermost one: waiting for the lock again would wait
  // for ourselves.
  if (m_HoldCount == 0 && !Lock()) {
    return Guard();
  }
  ++m_HoldCount;
  return Guard(this);
}

void SessionLock::RecordChange(const Change& change) {
  if (!IsHeld()) {
    return;
  }
  ChangeRecord* record = RecordAt(m_Record);
  record->id = change.id;
  record->value = change.value;
  record->recorded.store(1, std::memory_order_release);
}

void SessionLock::ClearChange() {
  if (IsHeld()) {
    RecordAt(m_Record)->recorded.store(0, std::memory_order_release);
  }
}

std::optional<SessionLock::Change> SessionLock::InterruptedChange() const {
  const ChangeRecord* record = RecordAt(m_Record);
  if (!IsHeld() || record->recorded.load(std::memory_order_acquire) == 0) {
    return std::nullopt;
  }
  return Change{record->id, record->value};
}

}  // namespace halvo::os
