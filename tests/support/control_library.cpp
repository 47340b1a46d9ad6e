/*
 * Works out where the control library lies, loads it and fills the function pointers by export
 * name. LoadedControlLibrary does this on its first call and hands out the same instance
 * afterwards.
 */
#include "support/control_library.h"

#include <filesystem>

namespace halvo::testing {
namespace {

// HALVO_TEST_CONTROL_LIBRARY: the library's full path, or its file name beside the program.
std::string BuildLibraryPath() {
  const std::filesystem::path built(HALVO_TEST_CONTROL_LIBRARY);
  if (built.is_absolute()) return built.string();
  char program[4096];
  if (!os::ModuleFileName(nullptr, program, sizeof program)) return {};
  // A program at /t/bin/x and a library name c.dll give /t/bin/c.dll, whatever the working
  // directory.
  return (std::filesystem::path(program).parent_path() / built).string();
}

}  // namespace

ControlLibrary::ControlLibrary(const std::string& path)
    : m_Library(os::DynamicLibrary::LoadFromPath(path.c_str())) {
  // The lookups belong in the body: m_Library is declared after the pointers, so it is not yet
  // loaded when their own initialisers run.
  Initialize = m_Library.FindFunction<HalvoFX_InitializeFn>("HalvoFX_Initialize");
  Uninitialize = m_Library.FindFunction<HalvoFX_UninitializeFn>("HalvoFX_Uninitialize");
  IsConnectionActive =
      m_Library.FindFunction<HalvoFX_IsConnectionActiveFn>("HalvoFX_IsConnectionActive");
  SetParameter = m_Library.FindFunction<HalvoFX_SetParameterFn>("HalvoFX_SetParameter");
  GetParameter = m_Library.FindFunction<HalvoFX_GetParameterFn>("HalvoFX_GetParameter");
  LoadParametersFromFile =
      m_Library.FindFunction<LoadParametersFromFileFn>("LoadParametersFromFile");
}

ControlLibrary& LoadedControlLibrary() {
  static ControlLibrary library(BuildLibraryPath());
  return library;
}

}  // namespace halvo::testing
