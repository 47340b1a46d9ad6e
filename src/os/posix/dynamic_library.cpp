#include "os/dynamic_library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The absolute file name of the module that holds this code, taken while it is being loaded: a
// module loaded by a relative path is named by that path, which means something else once the
// host changes its folder.
struct OwnFileName {
  ModuleHandle module = nullptr;
  char path[PATH_MAX] = {};
};

OwnFileName& OwnModule() {
  static OwnFileName own;
  return own;
}

__attribute__((constructor)) void RecordOwnFileName() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&RecordOwnFileName), &info) == 0 ||
      info.dli_fname == nullptr)
    return;
  OwnFileName& own = OwnModule();
  if (realpath(info.dli_fname, own.path) != nullptr) own.module = info.dli_fbase;
}

void AddFolder(std::vector<std::string>& folders, std::string_view folder) {
  // Only absolute folders: an empty or relative element would mean the current folder.
  if (folder.empty() || folder.front() != '/') return;
  std::string entry(folder);
  while (entry.size() > 1 && entry.back() == '/') entry.pop_back();
  if (std::find(folders.begin(), folders.end(), entry) == folders.end())
    folders.push_back(std::move(entry));
}

// The system's library folders as the loader searches them for the main program (its RUNPATH and
// the built-in folders), and the usual ones besides, for the folders of the loader's cache.
struct LibraryCloser {
  void operator()(void* handle) const { dlclose(handle); }
};

void AddSystemFolders(std::vector<std::string>& folders) {
  const std::unique_ptr<void, LibraryCloser> main(dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD));
  void* const self = main.get();
  Dl_serinfo size{};
  if (self != nullptr && dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size > 0) {
    std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;
    if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i) {
        if (info->dls_serpath[i].dls_name != nullptr)
          AddFolder(folders, info->dls_serpath[i].dls_name);
      }
    }
  }
  for (const char* folder : {"/usr/local/lib", "/usr/lib", "/lib"}) AddFolder(folders, folder);
}

// Where a bare name is looked for, in order: `folder`, the absolute elements of LD_LIBRARY_PATH,
// the system's folders.
std::vector<std::string> SearchFolders(const char* folder) {
  std::vector<std::string> folders;
  if (folder != nullptr) AddFolder(folders, folder);
  if (const char* variable = std::getenv("LD_LIBRARY_PATH")) {
    std::string_view rest(variable);
    for (;;) {
      const size_t end = rest.find(':');
      AddFolder(folders, rest.substr(0, end));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  AddSystemFolders(folders);
  return folders;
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
  if (folder != nullptr && folder[0] != '\0' && !IsAbsolute(folder)) {
    return {};
  }
  try {
    // Every candidate is an absolute path: the loader's own search for a bare name is never used,
    // so no empty or relative element of LD_LIBRARY_PATH can lead to the current folder.
    for (const std::string& candidate : SearchFolders(folder)) {
      const std::string path = candidate + "/" + fileName;
      if (IsRegularFile(path)) {
        return LoadFromPath(path.c_str());
      }
    }
  } catch (const std::bad_alloc&) {
  }
  return {};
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
  const OwnFileName& own = OwnModule();
  if (module == own.module) {
    return CopyName(own.path, out, capacity);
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
