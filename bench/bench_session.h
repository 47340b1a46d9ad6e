// The library's surroundings for the end-to-end benchmarks: a private folder with a device root
// served by adspsim (the Linux daemon) and registry files, named by the library's environment
// variables; tracing off. One per program, made at its first use and ended at exit.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "OrvasonicIntelHaswell.h"
#include "os/dynamic_library.h"

extern char** environ;

namespace halvo::bench {

inline constexpr char kRegistryHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";
inline constexpr char kGeneralKeyHeader[] =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";

inline int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Session {
 public:
  // Served by the simulator `adspsim` (this build's unless another is named), and in use.
  explicit Session(std::string adspsim = HALVO_BENCH_ADSPSIM) : m_Adspsim(std::move(adspsim)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvo-bench.XXXXXX").string();
    m_Folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    m_Root = m_Folder + "/device";
    UseRegistry(WriteRegistry("empty.reg", ""));
    UseDevice();
    // A session namespace of its own: no state shared with a live session or another run.
    setenv("HALVO_SESSION", ("bench-" + std::to_string(getpid())).c_str(), 1);
    unsetenv("HALVO_DEBUG_OUTPUT");
    m_bServing = Run({m_Adspsim, "--root", m_Root}) == 0;
  }
  ~Session() {
    if (m_bServing) Run({m_Adspsim, "--root", m_Root, "--stop"});
    std::error_code ignored;
    std::filesystem::remove_all(m_Folder, ignored);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  [[nodiscard]] bool Serving() const { return m_bServing; }

  // A registry file of the session whose General key holds the value lines given (none: a file
  // that does not name the key). Dated a minute back, as a configuration file that was not
  // written just now.
  std::string WriteRegistry(const std::string& name, const std::string& valueLines) const {
    const std::string path = m_Folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << kRegistryHeader << (valueLines.empty() ? "" : kGeneralKeyHeader) << valueLines;
    std::error_code ignored;
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1), ignored);
    return path;
  }
  static void UseRegistry(const std::string& path) { setenv("HALVO_REGISTRY", path.c_str(), 1); }
  // Points the library's device search at this session's simulator.
  void UseDevice() const { setenv("HALVO_DEVICE_ROOT", m_Root.c_str(), 1); }

 private:
  std::string m_Adspsim;
  std::string m_Folder;
  std::string m_Root;
  bool m_bServing = false;
};

inline Session& TheSession() {
  static Session session;
  return session;
}

// A build of the library (this one unless another is named) loaded by file name, as a host loads
// it.
struct Library {
  explicit Library(const char* path = HALVO_BENCH_LIBRARY)
      : module(halvo::os::DynamicLibrary::LoadFromPath(path)) {}

  halvo::os::DynamicLibrary module;
  HalvoFX_InitializeFn initialize = module.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  HalvoFX_SetParameterFn setParameter =
      module.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  HalvoFX_UninitializeFn uninitialize =
      module.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");

  [[nodiscard]] bool Loaded() const {
    return initialize != nullptr && setParameter != nullptr && uninitialize != nullptr;
  }
};

inline Library& TheLibrary() {
  static Library library;
  return library;
}

}  // namespace halvo::bench
