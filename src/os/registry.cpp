/*
 * Gives each open registry key one owner and sends its work through a replaceable table of calls.
 * Opening stores the table then in force beside the handle, so later reads and the close reach the
 * calls that made the handle, even if the table has been swapped since. A move hands over both and
 * leaves the source closed.
 */
#include "os/registry.h"

#include <utility>

namespace halvo::os {

CallTable<RegistryCalls>& RegistryCallTable() {
  static CallTable<RegistryCalls> table(SystemRegistryCalls());
  return table;
}

RegistryKey::~RegistryKey() {
  Close();
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : calls_(std::exchange(other.calls_, nullptr)),
      handle_(std::exchange(other.handle_, nullptr)) {}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  // Without this test a self-move would close the key it is meant to keep.
  if (this != &other) {
    Close();
    calls_ = std::exchange(other.calls_, nullptr);
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

void RegistryKey::Close() {
  if (handle_ != nullptr) {
    calls_->close(handle_);
    handle_ = nullptr;
    calls_ = nullptr;
  }
}

RegistryKey RegistryKey::OpenLocalMachine(const char16_t* subKey, bool notify) {
  const RegistryCalls& calls = RegistryCallTable().Current();
  void* handle = nullptr;
  // An Ok without a handle counts as a failure, because a null handle_ means closed.
  if (calls.openLocalMachine(subKey != nullptr ? subKey : u"", notify, &handle) != RegStatus::Ok ||
      handle == nullptr) {
    return {};
  }
  return {&calls, handle};
}

// The body reads into copies, so that a failed read leaves the caller's size and type as they
// were whatever the system did with its own.
bool RegistryKey::QueryValue(const char16_t* name, void* buffer, uint32_t* size,
                             RegType* type) const {
  if (handle_ == nullptr || (buffer != nullptr && size == nullptr)) {
    return false;
  }
  uint32_t length = size != nullptr ? *size : 0;
  RegType valueType = RegType::None;
  const RegStatus status =
      calls_->queryValue(handle_, name != nullptr ? name : u"", buffer, &length, &valueType);
  // MoreData goes on to the copies below: for a 10-byte value and a 4-byte buffer, *size becomes
  // 10 and the result is false.
  if (status != RegStatus::Ok && status != RegStatus::MoreData) {
    return false;
  }
  if (size != nullptr) {
    *size = length;
  }
  if (type != nullptr) {
    *type = valueType;
  }
  return status == RegStatus::Ok;
}

}  // namespace halvo::os
