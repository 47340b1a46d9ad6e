// What the preset tests share: where the built files are, a copy of the control library in a
// folder of the test's own (with a fake shell beside it, or none), and a scoped environment.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "OrvasonicIntelHaswell.h"
#include "fake_control.h"
#include "fake_shell.h"
#include "os/dynamic_library.h"
#include "support/scoped_variable.h"

namespace halvo::presets {

// File names of the built modules, as the build names them for the target.
inline constexpr char kLibraryFileName[] = HALVO_PRESETS_LIBRARY_FILE_NAME;
inline constexpr char kShellFileName[] = HALVO_PRESETS_SHELL_FILE_NAME;

// The test program's folder, where the fakes are built.
[[nodiscard]] std::filesystem::path ProgramFolder();
// A fake module built beside the test program, by its target name ("fake_shell_accepts").
[[nodiscard]] std::filesystem::path FakeModule(std::string_view target);
// The control library and the substitute shell as built (in the build's bin folder).
[[nodiscard]] std::filesystem::path BuiltLibrary();
[[nodiscard]] std::filesystem::path BuiltShell();

// A module loaded by its full path, for the life of the object. Throws std::runtime_error when it
// does not load.
class LoadedModule {
 public:
  explicit LoadedModule(const std::filesystem::path& file);
  [[nodiscard]] const std::filesystem::path& File() const { return m_File; }
  template <typename Function>
  [[nodiscard]] Function Find(const char* name) const {
    return m_Library.FindFunction<Function>(name);
  }

 private:
  std::filesystem::path m_File;
  os::DynamicLibrary m_Library;
};

// A copy of the control library in `folder`, loaded from there.
class LibraryCopy {
 public:
  explicit LibraryCopy(const std::filesystem::path& folder);
  [[nodiscard]] const std::filesystem::path& File() const { return m_Module.File(); }
  [[nodiscard]] int32_t Load(const char16_t* first, uint32_t number, const char16_t* third) const {
    return m_Load(first, number, third);
  }
  // The copy's HalvoFX_Initialize: reads the trace level like any client.
  [[nodiscard]] HalvoFxHandle Initialize() const { return m_Initialize(nullptr, 0, nullptr); }

 private:
  LoadedModule m_Module;
  LoadParametersFromFileFn m_Load;
  HalvoFX_InitializeFn m_Initialize;
};

// A fake shell copied into `folder` under the shell's file name and held loaded, so that its
// record outlives every load and release by the library.
class FakeShellCopy {
 public:
  FakeShellCopy(const std::filesystem::path& folder, std::string_view fakeTarget);
  [[nodiscard]] const FakeShellRecord& Record() const { return *m_pRecord; }
  [[nodiscard]] std::string Calls() const { return {m_pRecord->calls, m_pRecord->callCount}; }

 private:
  LoadedModule m_Module;
  FakeShellRecord* m_pRecord;
};

// The fake control library, loaded from where it was built.
class FakeControl {
 public:
  FakeControl();
  [[nodiscard]] const std::filesystem::path& File() const { return m_Module.File(); }
  [[nodiscard]] FakeControlRecord& Record() const { return *m_pRecord; }

 private:
  LoadedModule m_Module;
  FakeControlRecord* m_pRecord;
};

// The substitute shell, loaded from where it was built.
class Shell {
 public:
  Shell();
  [[nodiscard]] const LoadedModule& Module() const { return m_Module; }
  [[nodiscard]] uintptr_t Initialize(const std::string& text) const;
  [[nodiscard]] uint8_t RegisterFile(uintptr_t instance, const char* file, const char* section,
                                     uint32_t flags = 0) const;
  void Uninitialize(uintptr_t instance) const;

 private:
  LoadedModule m_Module;
};

// The narrow text of a path, as the library and the shell take file names.
[[nodiscard]] std::string Narrow(const std::filesystem::path& path);
// The UTF-16 text of a path, as a host hands it to LoadParametersFromFile.
[[nodiscard]] std::u16string Wide(const std::filesystem::path& path);

using halvo::testing::ScopedVariable;

// The process's current folder for a scope.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const std::filesystem::path& folder);
  ~ScopedCurrentFolder();
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path m_Previous;
};

}  // namespace halvo::presets
