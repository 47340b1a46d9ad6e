/*
 * Finds the control library, loads it and looks up its exported functions. The constructor does it
 * all in one pass: it picks a path, loads, then calls Resolve, and the object counts as loaded
 * only if both steps succeed. Failures do not throw from the checks here; they leave a message in
 * m_sError for the caller to read after testing IsLoaded.
 */
#include "library.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "os/load_failure.h"

namespace halvo::halvofx {
namespace {

constexpr char kLibraryVariable[] = "HALVOFX_LIBRARY";
constexpr char kLibraryFileName[] = HALVOFX_LIBRARY_FILE_NAME;
// Room for the program's own file name.
constexpr size_t kPathCapacity = 4096;

// A path the user gave, taken from the current directory when it is relative.
std::string AbsolutePath(const std::string& path) {
  // The error_code overload reports failure without throwing; the path is then used as the user
  // gave it.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

std::string ProgramFolder() {
  char program[kPathCapacity];
  if (!os::ModuleFileName(nullptr, program, sizeof program)) return {};
  return std::filesystem::path(program).parent_path().string();
}

}  // namespace

HostedLibrary::HostedLibrary(const std::string& path) {
  std::string chosen = path;
  if (chosen.empty()) {
    // A variable that is set but empty counts as unset.
    if (const char* configured = std::getenv(kLibraryVariable); configured && *configured) {
      chosen = configured;
    }
  }
  if (!chosen.empty()) {
    // Stored before loading so that the failure message below can name the file.
    m_sPath = AbsolutePath(chosen);
    m_Library = os::DynamicLibrary::LoadFromPath(m_sPath.c_str());
  } else {
    const std::string folder = ProgramFolder();
    m_sPath = (std::filesystem::path(folder) / kLibraryFileName).string();
    m_Library = os::DynamicLibrary::LoadFromFolderOrSystem(folder.c_str(), kLibraryFileName);
  }
  if (!m_Library.IsLoaded()) {
    // Read straight after the failed load, before another load can replace the reason.
    const std::string reason = os::LastLoadFailure();
    m_sError = "cannot load the control library " + m_sPath +
               (reason.empty() ? std::string() : ": " + reason);
    return;
  }
  m_bLoaded = Resolve();
}

// Fills the public function pointers, which are usable only while m_Library stays loaded. If one
// of those tested below is missing, the object reports itself as not loaded even though the file
// did load.
bool HostedLibrary::Resolve() {
  Initialize = m_Library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  Uninitialize = m_Library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  SetParameter = m_Library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  LoadParametersFromFile =
      m_Library.FindFunction<LoadParametersFromFileFn>("LoadParametersFromFile");
  if (Initialize == nullptr || Uninitialize == nullptr || SetParameter == nullptr ||
      LoadParametersFromFile == nullptr) {
    m_sError = m_sPath + " lacks the HalvoFX_ functions of the control library";
    return false;
  }
  return true;
}

}  // namespace halvo::halvofx
