/*
 * Implements the registry call table on top of the Win32 API. Callers get the table from
 * SystemRegistryCalls, open a key, query it and give it back to CloseKey. Opening and querying
 * first ask for an injected fault, and Win32 codes are reduced to RegStatus on the way out.
 */
#include "os/registry.h"

#include <windows.h>

#include "os/fault_injection.h"

namespace halvo::os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

const wchar_t* Wide(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

RegStatus Translate(LSTATUS status) {
  switch (status) {
    case ERROR_SUCCESS:
      return RegStatus::Ok;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return RegStatus::NotFound;
    // Kept apart from Failed because the caller can retry with a larger buffer: the needed length
    // has been stored by then.
    case ERROR_MORE_DATA:
      return RegStatus::MoreData;
    default:
      return RegStatus::Failed;
  }
}

RegStatus OpenLocalMachine(const char16_t* subKey, bool notify, void** key) {
  if (FaultInjected(OsConcern::kRegistry)) {
    return RegStatus::Failed;
  }
  const REGSAM access = KEY_QUERY_VALUE | (notify ? KEY_NOTIFY : 0);
  HKEY opened = nullptr;
  const RegStatus status =
      Translate(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(subKey), 0, access, &opened));
  // The caller's pointer is written only on success, so after a failure there is nothing to close.
  if (status == RegStatus::Ok) {
    *key = opened;
  }
  return status;
}

RegStatus QueryValue(void* key, const char16_t* name, void* buffer, uint32_t* size, RegType* type) {
  if (FaultInjected(OsConcern::kRegistry)) {
    return RegStatus::Failed;
  }
  DWORD valueType = REG_NONE;
  // Goes in as the buffer's capacity in bytes and comes out as the value's length, so size must
  // not be null here.
  DWORD length = *size;
  const LSTATUS status = RegQueryValueExW(static_cast<HKEY>(key), Wide(name), nullptr, &valueType,
                                          static_cast<BYTE*>(buffer), &length);
  *size = length;
  *type = static_cast<RegType>(valueType);
  return Translate(status);
}

void CloseKey(void* key) {
  RegCloseKey(static_cast<HKEY>(key));
}

constexpr RegistryCalls kSystemCalls = {OpenLocalMachine, QueryValue, CloseKey};

}  // namespace

const RegistryCalls& SystemRegistryCalls() {
  return kSystemCalls;
}

// Each open asks the system, which keeps its own state of the keys.
RegistryReadScope::RegistryReadScope() = default;
RegistryReadScope::~RegistryReadScope() = default;

}  // namespace halvo::os
