// A section is the shared file "<object name>.section" of the session folder (posix/shared_file.h
// tracks its life; posix/lock_folder.h places the folder).
#include "os/shared_memory.h"

#include <string>

#include "os/fault_injection.h"
#include "os/posix/shared_file.h"

namespace halvo::os {
namespace {

constexpr char kSectionSuffix[] = ".section";

}  // namespace

SharedMemory::SharedMemory() = default;

SharedMemory::~SharedMemory() {
  Close();
}

bool SharedMemory::Open(const char16_t* objectName, uint32_t size, bool* existed,
                        const char16_t* suffix) {
  FullName name;
  // An object that is already open refuses a second Open, so the mapping and descriptors it holds
  // are not overwritten and lost.
  if (FaultInjected(OsConcern::kSharedMemory) || IsOpen() || size == 0 ||
      !ComposeName(objectName, suffix, name)) {
    return false;
  }
  posix::SharedFile opened;
  bool found = false;
  // No initialiser is passed, so a section created here starts as the zero bytes that ftruncate
  // gives it.
  if (!posix::OpenSharedFile(name, kSectionSuffix, size, nullptr, &opened, &found)) {
    return false;
  }
  // Close needs the name again to find the file it may remove. The added 1 copies the terminating
  // zero too.
  std::char_traits<char16_t>::copy(m_Name, name, std::char_traits<char16_t>::length(name) + 1);
  m_View = opened.view;
  m_Size = opened.size;
  m_Handle = opened.file;
  m_Folder = opened.folder;
  if (existed != nullptr) {
    *existed = found;
  }
  return true;
}

void SharedMemory::Close() {
  // m_Handle alone marks the open state, so a second Close, or the destructor after an explicit
  // Close, does nothing.
  if (m_Handle == kNoHandle) {
    return;
  }
  posix::SharedFile opened;
  opened.folder = static_cast<int>(m_Folder);
  opened.file = static_cast<int>(m_Handle);
  opened.view = m_View;
  opened.size = m_Size;
  posix::CloseSharedFile(opened, m_Name, kSectionSuffix);
  m_View = nullptr;
  m_Size = 0;
  m_Handle = kNoHandle;
  m_Folder = kNoHandle;
  m_Name[0] = 0;
}

SnapshotResult ReadSharedMemorySnapshot(const char16_t* objectName, void* buffer, uint32_t size) {
  // Arguments are refused here before the guard is taken. A name must be shorter than
  // kObjectNameCapacity, which leaves room for its terminating zero.
  if (buffer == nullptr || size == 0 || objectName == nullptr || objectName[0] == 0 ||
      std::char_traits<char16_t>::length(objectName) >= kObjectNameCapacity) {
    return SnapshotResult::kFailed;
  }
  return posix::ReadSharedFile(objectName, kSectionSuffix, buffer, size);
}

}  // namespace halvo::os
