#include "os/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "os/fault_injection.h"
#include "os/text.h"

namespace halvo::os {
namespace {

// Every symbol is bound at load, so that a library with a missing dependency fails to load
// rather than failing later inside a call; its symbols stay out of the global namespace.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;
constexpr char kOwnProgram[] = "/proc/self/exe";

bool IsAbsolute(const char* path) {
  return path != nullptr && path[0] == '/';
}

bool IsBareName(const char* name) {
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) {
    return false;
  }
  return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool CopyName(std::string_view name, char* out, size_t capacity) {
  if (out == nullptr || capacity == 0) {
    return false;
  }
  if (name.empty() || name.size() >= capacity) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

bool MainProgramName(char* out, size_t capacity) {
  char path[PATH_MAX];
  const ssize_t length = readlink(kOwnProgram, path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    return CopyName({}, out, capacity);
  }
  return CopyName({path, static_cast<size_t>(length)}, out, capacity);
}

ModuleHandle ModuleOfHandle(void* handle) {
  link_map* map = nullptr;
  if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return nullptr;
  }
  // The dynamic section lies inside the module's mapping, which starts at the module's address.
  return ModuleOfAddress(map->l_ld);
}

ModuleHandle MainProgram() {
  void* const self = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
  const ModuleHandle module = ModuleOfHandle(self);
  if (self != nullptr) {
    dlclose(self);
  }
  return module;
}

}  // namespace

DynamicLibrary DynamicLibrary::LoadFromPath(const char* fullPath) {
  if (FaultInjected(OsConcern::kDynamicLibrary) || !IsAbsolute(fullPath)) {
    return {};
  }
  return DynamicLibrary(dlopen(fullPath, kOpenFlags));
}

DynamicLibrary DynamicLibrary::LoadFromFolderOrSystem(const char* folder, const char* fileName) {
  if (FaultInjected(OsConcern::kDynamicLibrary) || !IsBareName(fileName)) {
    return {};
  }
  if (folder != nullptr && folder[0] != '\0') {
    if (!IsAbsolute(folder)) {
      return {};
    }
    try {
      std::string path(folder);
      if (path.back() != '/') {
        path += '/';
      }
      path += fileName;
      if (IsRegularFile(path)) {
        return LoadFromPath(path.c_str());
      }
    } catch (const std::bad_alloc&) {
      return {};
    }
  }
  return DynamicLibrary(dlopen(fileName, kOpenFlags));
}

ProcAddress DynamicLibrary::FindSymbol(const char* name) const {
  if (FaultInjected(OsConcern::kDynamicLibrary) || handle_ == nullptr || name == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<ProcAddress>(dlsym(handle_, name));
}

ModuleHandle DynamicLibrary::Module() const {
  return ModuleOfHandle(handle_);
}

void DynamicLibrary::Free() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

ModuleHandle ModuleOfAddress(const void* address) {
  Dl_info info{};
  if (FaultInjected(OsConcern::kDynamicLibrary) || address == nullptr ||
      dladdr(address, &info) == 0) {
    return nullptr;
  }
  return info.dli_fbase;
}

bool ModuleFileName(ModuleHandle module, char* out, size_t capacity) {
  if (FaultInjected(OsConcern::kDynamicLibrary)) return CopyName({}, out, capacity);
  if (module == nullptr || module == MainProgram()) {
    // The loader names the main program by its argv[0], which may be relative.
    return MainProgramName(out, capacity);
  }
  Dl_info info{};
  if (dladdr(module, &info) == 0 || info.dli_fbase != module || info.dli_fname == nullptr) {
    return CopyName({}, out, capacity);
  }
  if (IsAbsolute(info.dli_fname)) {
    return CopyName(info.dli_fname, out, capacity);
  }
  char resolved[PATH_MAX];  // found through a relative LD_LIBRARY_PATH entry
  if (realpath(info.dli_fname, resolved) == nullptr) {
    return CopyName({}, out, capacity);
  }
  return CopyName(resolved, out, capacity);
}

bool ModuleFileName(ModuleHandle module, char16_t* out, size_t capacity) {
  char narrow[PATH_MAX];
  if (!ModuleFileName(module, narrow, sizeof narrow)) {
    if (out != nullptr && capacity > 0) {
      out[0] = u'\0';
    }
    return false;
  }
  return AnsiToUtf16(narrow, out, capacity).ok;
}

}  // namespace halvo::os
