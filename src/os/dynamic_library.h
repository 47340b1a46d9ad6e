#pragma once

// Dynamic libraries: loading one, finding its functions by name, releasing it, and the file name
// of a loaded module.
//
// Names and paths are narrow texts in the ANSI code page (UTF-8 on POSIX), as the library's
// callers hold them.
//
// Where a library is looked for:
// - LoadFromPath takes an absolute path only; a relative one is refused, never searched for.
// - LoadFromFolderOrSystem takes a bare file name (no folder part, not "." or ".."). When the
//   file exists in the given folder (the library's own, usually), that file is loaded and its
//   load is final. Otherwise the name is looked for in the system's own places only, never in
//   the current directory:
//     Windows: LoadLibraryExW with LOAD_LIBRARY_SEARCH_DEFAULT_DIRS (the application's folder,
//              System32 and folders added with AddDllDirectory; neither the current directory
//              nor PATH).
//     POSIX:   the absolute path of the first regular file of that name in the absolute
//              elements of LD_LIBRARY_PATH, then the system's library folders (the loader's
//              search folders for the main program, /usr/local/lib, /usr/lib, /lib). Empty and
//              relative elements are passed over, and dlopen is never handed a bare name, so no
//              slip in LD_LIBRARY_PATH (":/usr/local/lib") leads to the current directory.
//   A library loaded from a folder finds its own dependencies in that folder first (Windows:
//   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR; POSIX: the dependency's own RUNPATH, as the loader does).
//
// A module handle is the address where a module is loaded (Windows: its HMODULE); the null
// handle stands for the main program. On POSIX the module that holds this code resolves its own
// absolute file name while it is loaded, so that a host which loaded it by a relative path and
// then changed folder still learns the right file.
//
// Threading: the functions may be called from any thread; one DynamicLibrary object is not
// synchronised.

#include <cstddef>

namespace halvo::os {

using ModuleHandle = void*;
// A function as the loader hands it out; cast it to its real type before calling it.
using ProcAddress = void (*)();

class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Free(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // On failure the result is not loaded.
  [[nodiscard]] static DynamicLibrary LoadFromPath(const char* fullPath);
  [[nodiscard]] static DynamicLibrary LoadFromFolderOrSystem(const char* folder,
                                                             const char* fileName);

  [[nodiscard]] bool IsLoaded() const { return handle_ != nullptr; }

  // The exported function or variable of that name; null when the library has none (or is not
  // loaded).
  [[nodiscard]] ProcAddress FindSymbol(const char* name) const;
  template <typename Function>
  [[nodiscard]] Function FindFunction(const char* name) const {
    return reinterpret_cast<Function>(FindSymbol(name));
  }

  // The loaded module's handle; null when not loaded.
  [[nodiscard]] ModuleHandle Module() const;

  // Releases the library; harmless when not loaded. Symbols found in it are then invalid.
  void Free();

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // HMODULE, or the handle dlopen returned
};

// The module that holds `address` (code or data of a loaded module); null when none does.
[[nodiscard]] ModuleHandle ModuleOfAddress(const void* address);

// The full file name of a loaded module (null: the main program), terminated, into out. False
// when the module is unknown or the name does not fit with its terminator; out then holds the
// empty text (when capacity > 0). Nothing is ever cut short.
[[nodiscard]] bool ModuleFileName(ModuleHandle module, char* out, size_t capacity);
[[nodiscard]] bool ModuleFileName(ModuleHandle module, char16_t* out, size_t capacity);

}  // namespace halvo::os
