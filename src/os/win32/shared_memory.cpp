#include "os/shared_memory.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "os/fault_injection.h"
#include "os/win32/session_access.h"

namespace halvo::os {
namespace {

// CreateFileMappingW opens an existing section asking for these rights (STANDARD_RIGHTS_REQUIRED,
// query, map for reading and writing), so each sharing account is granted exactly them: without
// them the second client's CreateFileMappingW would be refused. No execute or extend rights.
constexpr DWORD kSectionRights =
    STANDARD_RIGHTS_REQUIRED | SECTION_QUERY | SECTION_MAP_READ | SECTION_MAP_WRITE;

HANDLE AsHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

}  // namespace

SharedMemory::SharedMemory()
    : m_AccessRules(win32::BuildSessionDescriptor(kSectionRights).Release()) {}

SharedMemory::~SharedMemory() {
  Close();
  win32::FreeSessionDescriptor(m_AccessRules);
}

bool SharedMemory::Open(const char16_t* objectName, uint32_t size, bool* existed,
                        const char16_t* suffix) {
  FullName name;
  if (FaultInjected(OsConcern::kSharedMemory) || IsOpen() || m_Handle != kNoHandle ||
      m_AccessRules == nullptr || size == 0 || !ComposeName(objectName, suffix, name)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, m_AccessRules, FALSE};
  ::SetLastError(ERROR_SUCCESS);
  HANDLE mapping = ::CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, size,
                                        reinterpret_cast<const wchar_t*>(name));
  if (mapping == nullptr) {
    return false;
  }
  bool found = ::GetLastError() == ERROR_ALREADY_EXISTS;
  // A read/write view; a section smaller than size cannot be mapped and fails here.
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return false;
  }
  m_View = view;
  m_Size = size;
  m_Handle = reinterpret_cast<intptr_t>(mapping);
  if (existed != nullptr) {
    *existed = found;
  }
  return true;
}

void SharedMemory::Close() {
  if (m_View != nullptr) {
    ::UnmapViewOfFile(m_View);
    m_View = nullptr;
  }
  if (m_Handle != kNoHandle) {
    ::CloseHandle(AsHandle(m_Handle));
    m_Handle = kNoHandle;
  }
  m_Size = 0;
}

SnapshotResult ReadSharedMemorySnapshot(const char16_t* objectName, void* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0 || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity) {
    return SnapshotResult::kFailed;
  }
  HANDLE mapping =
      ::OpenFileMappingW(FILE_MAP_READ, FALSE, reinterpret_cast<const wchar_t*>(objectName));
  if (mapping == nullptr) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND ? SnapshotResult::kNoSection
                                                    : SnapshotResult::kFailed;
  }
  // A section smaller than size cannot be mapped and fails here.
  void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size);
  if (view == nullptr) {
    ::CloseHandle(mapping);
    return SnapshotResult::kFailed;
  }
  std::memcpy(buffer, view, size);
  ::UnmapViewOfFile(view);
  ::CloseHandle(mapping);
  return SnapshotResult::kCopied;
}

}  // namespace halvo::os
