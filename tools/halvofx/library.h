// The control library as halvofx sees it: loaded by file name and used through the six exported
// functions only, as any host does.
#pragma once

#include <string>

#include "OrvasonicIntelHaswell.h"
#include "os/dynamic_library.h"

namespace halvo::halvofx {

class HostedLibrary {
 public:
  // Loads the library at path; when path is empty, the one named by $HALVOFX_LIBRARY, else the
  // one beside this program, else the one in the installed tree's library folder, else the one
  // the system finds. On failure IsLoaded() is false and Error() says why.
  explicit HostedLibrary(const std::string& path);

  [[nodiscard]] bool IsLoaded() const { return m_bLoaded; }
  [[nodiscard]] const std::string& Path() const { return m_sPath; }
  [[nodiscard]] const std::string& Error() const { return m_sError; }

  HalvoFX_InitializeFn Initialize = nullptr;
  HalvoFX_UninitializeFn Uninitialize = nullptr;
  HalvoFX_SetParameterFn SetParameter = nullptr;
  HalvoFX_IsConnectionActiveFn IsConnectionActive = nullptr;
  LoadParametersFromFileFn LoadParametersFromFile = nullptr;

 private:
  [[nodiscard]] bool Resolve();

  std::string m_sPath;
  std::string m_sError;
  os::DynamicLibrary m_Library;
  bool m_bLoaded = false;
};

}  // namespace halvo::halvofx
