// Named memory shared by the processes of one user session.
//
// A section is known by its object name, "Local\" followed by the caller's name. Every process of
// the session that opens the same name maps the same bytes; the section lives as long as any
// process holds it open and is gone when the last one closes it, also when that process died
// without closing it. The next Open of the name then creates a fresh section of zero bytes.
//
// Win32: a section backed by the paging file in the session's "Local\" namespace, created with an
//   explicit access list (the creating user, SYSTEM and LOCAL SERVICE may map it for reading and
//   writing; nobody else may open it). Whether it existed comes from ERROR_ALREADY_EXISTS.
// POSIX: the file "<object name>.section", mode 0600, of the session folder (HALVO_SESSION, in
//   $XDG_RUNTIME_DIR or /dev/shm: posix/lock_folder.h), mapped shared; its life is tracked with
//   file locks (posix/shared_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvo::os {

// Object names, terminator included, fit in this many UTF-16 units (MAX_PATH).
inline constexpr size_t kObjectNameCapacity = 260;

// Longest suffix Open appends to an object name, in UTF-16 units.
inline constexpr size_t kMaxNameSuffixUnits = 16;

// A value that no handle or descriptor of either target takes.
inline constexpr intptr_t kNoHandle = -1;

class SharedMemory {
 public:
  // Builds the access rules given to a section this object creates. Building them cannot be
  // reported here: when it failed, every Open answers false (no section is ever created with a
  // null access list).
  SharedMemory();
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the section objectName of `size` bytes, or opens it when it exists, and maps all of it
  // for reading and writing. On success answers true, View() and Size() describe the mapping and
  // *existed (when not null) tells whether the section existed before; a created section holds
  // zeros. On failure answers false, holds nothing and leaves *existed untouched: the object is
  // open already, size is 0, the name is empty, too long (kObjectNameCapacity) or not a valid
  // object name, an existing section is smaller than `size` or belongs to another user, or the
  // system refused. A suffix (at most kMaxNameSuffixUnits units, e.g. ".journal") names an object
  // of its own beside the section objectName.
  [[nodiscard]] bool Open(const char16_t* objectName, uint32_t size, bool* existed,
                          const char16_t* suffix = u"");

  // A name with its suffix, as Open composes it: objectName + suffix. false (out empty) when
  // objectName is null, empty or not shorter than kObjectNameCapacity, or the suffix is null or
  // longer than kMaxNameSuffixUnits.
  using FullName = char16_t[kObjectNameCapacity + kMaxNameSuffixUnits];
  [[nodiscard]] static bool ComposeName(const char16_t* objectName, const char16_t* suffix,
                                        FullName& out);

  // Unmaps and releases the section; the last client's Close removes it. Harmless when closed.
  void Close();

  [[nodiscard]] bool IsOpen() const { return m_View != nullptr; }
  [[nodiscard]] void* View() const { return m_View; }
  [[nodiscard]] uint32_t Size() const { return m_Size; }

 private:
  void* m_View = nullptr;
  uint32_t m_Size = 0;
  intptr_t m_Handle = kNoHandle;  // Win32: the section; POSIX: the file's descriptor
  intptr_t m_Folder = kNoHandle;  // POSIX: the session folder; Win32: unused
  void* m_AccessRules = nullptr;  // Win32: the security descriptor; POSIX: unused
  // POSIX: the name with its suffix, needed again by Close to remove the file.
  FullName m_Name = {};
};

enum class SnapshotResult {
  kCopied,     // buffer holds the section's first `size` bytes
  kNoSection,  // no live client holds a section of that name (buffer untouched)
  kFailed,     // the name is refused, the section is smaller than size or another user's, or the
               // system refused (buffer untouched)
};

// Copies the first `size` bytes of the live section objectName into buffer, for tools that show a
// session's state. Reading only: the section is neither created, nor joined (its life does not
// depend on this call), nor mapped for writing. POSIX: a section whose clients all died counts as
// none, as Open would make it afresh. The copy is taken without any lock of the writers.
[[nodiscard]] SnapshotResult ReadSharedMemorySnapshot(const char16_t* objectName, void* buffer,
                                                      uint32_t size);

}  // namespace halvo::os
