/*
 * Loads libraries under fixed search rules and finds symbols, the module that holds an address,
 * and a module's file name. A narrow path is checked for its form, converted to UTF-16 and passed
 * to LoadLibraryExW, and the handle then belongs to a DynamicLibrary. Failures, running out of
 * memory during a load included, come back as an empty library, null or false.
 */
#include "os/dynamic_library.h"

#include <windows.h>

#include <cstring>
#include <new>
#include <string>

#include "os/fault_injection.h"
#include "os/text.h"

namespace halvo::os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

// A library loaded from a folder finds its dependencies in that folder and the safe defaults;
// a library looked for by name is looked for in the safe defaults only (never the current
// directory or PATH).
constexpr DWORD kFromFolderFlags =
    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
constexpr DWORD kFromSystemFlags = LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// "C:\..." or "\\server\share\...".
bool IsAbsolute(const char* path) {
  if (path == nullptr) {
    return false;
  }
  // Each test runs only if the one before it held, so a short text is not read past its
  // terminator.
  const bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                     path[1] == ':' && IsSeparator(path[2]);
  return drive || (IsSeparator(path[0]) && IsSeparator(path[1]));
}

// The colon is refused along with the separators, so a name such as "C:x.dll" cannot lead out of
// the intended folder.
bool IsBareName(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strpbrk(name, "\\/:") != nullptr) {
    return false;
  }
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

std::u16string Wide(const std::string& narrow) {
  // The first call only asks for the length. The second offers one unit more, for the terminator's
  // place that the string keeps after its text.
  std::u16string wide(AnsiToUtf16(narrow.c_str(), nullptr, 0).length, u'\0');
  // A failed conversion and an empty text both give an empty string, which Load refuses.
  if (wide.empty() || !AnsiToUtf16(narrow.c_str(), wide.data(), wide.size() + 1).ok) {
    return {};
  }
  return wide;
}

const wchar_t* AsWide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A host's process must never see a system error box because a library failed to load.
HMODULE Load(const std::u16string& name, DWORD flags) {
  if (name.empty()) {
    return nullptr;
  }
  DWORD previousMode = 0;
  const BOOL quiet =
      SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE module = LoadLibraryExW(AsWide(name), nullptr, flags);
  // If the mode was not changed, previousMode still holds its initial 0 and must not be put in
  // force.
  if (quiet) {
    SetThreadErrorMode(previousMode, nullptr);
  }
  return module;
}

bool IsFile(const std::u16string& path) {
  const DWORD attributes = GetFileAttributesW(AsWide(path));
  // A folder that happens to have the library's name does not count, so the system search still
  // goes ahead.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Leaves the empty text in a usable buffer, so that a caller who ignores the result does not read
// stale content.
template <typename Unit>
bool Refuse(Unit* out, size_t capacity) {
  if (out != nullptr && capacity > 0) {
    out[0] = Unit{};
  }
  return false;
}

// GetModuleFileName cuts a name that does not fit (and says so only by filling the buffer); a
// cut name is refused here.
template <typename Unit, typename Get>
bool FileName(ModuleHandle module, Unit* out, size_t capacity, Get get) {
  // The system takes the capacity as a DWORD, and a larger one would be cut by the cast below.
  if (FaultInjected(OsConcern::kDynamicLibrary) || out == nullptr || capacity == 0 ||
      capacity > MAXDWORD) {
    return Refuse(out, capacity);
  }
  const DWORD size = static_cast<DWORD>(capacity);
  const DWORD length = get(static_cast<HMODULE>(module), out, size);
  // A cut name returns the full buffer size: with a capacity of 260, 259 is the longest accepted
  // length and 260 means the name did not fit.
  if (length == 0 || length >= size) {
    return Refuse(out, capacity);
  }
  out[length] = Unit{};
  return true;
}

}  // namespace

// A relative path is refused, as it would depend on the current directory.
DynamicLibrary DynamicLibrary::LoadFromPath(const char* fullPath) {
  if (FaultInjected(OsConcern::kDynamicLibrary) || !IsAbsolute(fullPath)) {
    return {};
  }
  try {
    return DynamicLibrary(Load(Wide(fullPath), kFromFolderFlags));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// Looks in the folder first and in the system's default places only when no such file is there. A
// null or empty folder goes straight to the system search.
DynamicLibrary DynamicLibrary::LoadFromFolderOrSystem(const char* folder, const char* fileName) {
  if (FaultInjected(OsConcern::kDynamicLibrary) || !IsBareName(fileName)) {
    return {};
  }
  try {
    if (folder != nullptr && folder[0] != '\0') {
      // A relative folder ends the call instead of falling back to the system search.
      if (!IsAbsolute(folder)) {
        return {};
      }
      std::string path(folder);
      // back() needs a non-empty string, which the test above ensures.
      if (!IsSeparator(path.back())) {
        path += '\\';
      }
      path += fileName;
      const std::u16string widePath = Wide(path);
      if (!widePath.empty() && IsFile(widePath)) {
        // A file found here decides the result: if it fails to load, no system library of the same
        // name takes its place.
        return DynamicLibrary(Load(widePath, kFromFolderFlags));
      }
    }
    return DynamicLibrary(Load(Wide(fileName), kFromSystemFlags));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

ProcAddress DynamicLibrary::FindSymbol(const char* name) const {
  if (FaultInjected(OsConcern::kDynamicLibrary) || handle_ == nullptr || name == nullptr) {
    return nullptr;
  }
  // The address is valid only while the library stays loaded.
  return reinterpret_cast<ProcAddress>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

ModuleHandle DynamicLibrary::Module() const {
  return handle_;
}

void DynamicLibrary::Free() {
  if (handle_ != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle_));
    // Clearing the handle makes a second call do nothing, so the module's reference count drops
    // once per load.
    handle_ = nullptr;
  }
}

ModuleHandle ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  // The first flag makes the call read its text argument as an address inside a module, which is
  // why the cast below is correct. The second takes no reference, so the caller must not free the
  // result.
  constexpr DWORD kFlags =
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (FaultInjected(OsConcern::kDynamicLibrary) || address == nullptr ||
      !GetModuleHandleExW(kFlags, static_cast<const wchar_t*>(address), &module)) {
    return nullptr;
  }
  return module;
}

// A null module is passed on as it is, and Windows then names the program's own executable.
bool ModuleFileName(ModuleHandle module, char* out, size_t capacity) {
  return FileName(module, out, capacity, [](HMODULE m, char* buffer, DWORD size) {
    return GetModuleFileNameA(m, buffer, size);
  });
}

bool ModuleFileName(ModuleHandle module, char16_t* out, size_t capacity) {
  return FileName(module, out, capacity, [](HMODULE m, char16_t* buffer, DWORD size) {
    return GetModuleFileNameW(m, reinterpret_cast<wchar_t*>(buffer), size);
  });
}

}  // namespace halvo::os
