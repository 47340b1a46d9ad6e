#pragma once

// The registry: the library's read-only configuration under HKEY_LOCAL_MACHINE.
//
// Windows: RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey, KEY_QUERY_VALUE [| KEY_NOTIFY]) and
//          RegQueryValueExW; the key is closed with RegCloseKey.
// POSIX:   a read-only store made from a .reg file in the format regedit imports and exports
//          (see registry_file.h), named by the environment variable HALVO_REGISTRY, else
//          /etc/halvo/halvo.reg. A change to the file takes effect at the next open; an open key
//          keeps the values it was opened with. The last read is kept with the file's identity
//          (device, inode, size, modification and change times) and a key open reads the file
//          again only when that identity has changed, or when the file was written in the clock
//          tick of the last read (so that a file the next moment rewrites is never kept). A missing
//          or unreadable file, or one that does not name the key, leaves the key unopened. The
//          notify right has no meaning there and is ignored.
//
// Names of keys and values are case-insensitive, as in the registry. A null or empty value name
// is the key's default value. Threading: a RegistryKey may be queried from several threads at
// once; opening, moving and destroying it are not synchronised.

#include <cstdint>

#include "os/call_table.h"

namespace halvo::os {

enum class RegType : uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  MultiString = 7,
  Qword = 11
};

inline constexpr char16_t kGeneralKey[] = u"SOFTWARE\\Halvo Audio\\Orvasonic\\General";

inline constexpr char kRegistryFileVariable[] = "HALVO_REGISTRY";
inline constexpr char kDefaultRegistryFile[] = "/etc/halvo/halvo.reg";

struct RegistryCalls;

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey();
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // HKEY_LOCAL_MACHINE\subKey opened to query values (Windows: KEY_QUERY_VALUE, plus KEY_NOTIFY
  // when notify). A null subKey is the empty one. On failure the key is not open.
  [[nodiscard]] static RegistryKey OpenLocalMachine(const char16_t* subKey, bool notify = false);

  [[nodiscard]] bool IsOpen() const { return handle_ != nullptr; }

  // Reads value `name` into buffer (capacity *size bytes), with the registry's buffer rules:
  // - true: the value fitted; *size is its length in bytes and *type its type (type may be null).
  //   A null buffer asks for length and type only (size may then be null too).
  // - false when the value is longer than *size: *size is then the length it needs and *type its
  //   type, and the buffer's contents are unspecified (Windows may have written part of it).
  // - false when the key is not open, the value is missing, buffer is given without size, or the
  //   read fails otherwise: *size and *type are unchanged.
  // A string value's length counts its terminating zero unit when the value was stored with one
  // (the POSIX store always stores it, as regedit does).
  [[nodiscard]] bool QueryValue(const char16_t* name, void* buffer, uint32_t* size,
                                RegType* type) const;

 private:
  RegistryKey(const RegistryCalls* calls, void* handle) : calls_(calls), handle_(handle) {}
  void Close();

  const RegistryCalls* calls_ = nullptr;  // the calls that opened handle_, to close it
  void* handle_ = nullptr;                // HKEY, or the POSIX store's key
};

// What a registry call reports; each body translates its system's error codes to these.
enum class RegStatus {
  Ok,
  NotFound,  // no such key or value
  MoreData,  // the value is longer than the buffer
  Failed     // any other failure (access denied, bad arguments, I/O)
};

// The calls RegistryKey makes, replaceable by tests (see call_table.h). A key keeps the calls that
// opened it, so calls a test installs must outlive every key opened while they were in force.
struct RegistryCalls {
  // Opens HKEY_LOCAL_MACHINE\subKey; on Ok *key is the open key (never null).
  RegStatus (*openLocalMachine)(const char16_t* subKey, bool notify, void** key);
  // The read of RegistryKey::QueryValue, with the same buffer rules; size and type are never null.
  RegStatus (*queryValue)(void* key, const char16_t* name, void* buffer, uint32_t* size,
                          RegType* type);
  void (*close)(void* key);
};

const RegistryCalls& SystemRegistryCalls();
CallTable<RegistryCalls>& RegistryCallTable();

// While one is alive on a thread, the system's registry looks at the POSIX store file once for all
// the keys that thread opens (one stat, and one read while the file is kept) instead of at every
// open; a change of the file made meanwhile is seen at the first open after the scope. Windows
// keys are not affected. A host call that reads several settings holds one.
class RegistryReadScope {
 public:
  RegistryReadScope();
  ~RegistryReadScope();
  RegistryReadScope(const RegistryReadScope&) = delete;
  RegistryReadScope& operator=(const RegistryReadScope&) = delete;
};

}  // namespace halvo::os
