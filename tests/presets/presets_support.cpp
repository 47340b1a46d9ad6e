/*
 * Finds the built modules relative to the running test program, copies them into a test's folder
 * where asked, loads them and looks up their exports. Path building, copy, load and lookup run in
 * the constructors' member initialisers, so a missing file or module ends the construction with an
 * exception instead of leaving a half-made object. The function and record pointers kept by the
 * classes point into the loaded module, which the same object holds. Shell keeps no pointers and
 * looks up each export when it is called.
 */
#include "presets_support.h"

#include <stdexcept>

#include "os/text.h"

namespace halvo::presets {
namespace {

constexpr size_t kLongestPath = 32768;

std::filesystem::path ProgramFile() {
  std::u16string name(kLongestPath, u'\0');
  // A null module stands for the program itself.
  if (!os::ModuleFileName(nullptr, name.data(), name.size())) {
    throw std::runtime_error("the test program's own file name is unknown");
  }
  // The buffer was filled with zeros, so the name ends at the first one. Without the cut the path
  // would keep the unused rest of the buffer as trailing null characters.
  name.resize(std::char_traits<char16_t>::length(name.c_str()));
  return std::filesystem::path(name);
}

os::DynamicLibrary LoadOrThrow(const std::filesystem::path& file) {
  os::DynamicLibrary library = os::DynamicLibrary::LoadFromPath(Narrow(file).c_str());
  if (!library.IsLoaded()) throw std::runtime_error("cannot load " + file.string());
  return library;
}

template <typename Function>
Function FindOrThrow(const LoadedModule& module, const char* name) {
  const auto function = module.Find<Function>(name);
  // A missing export stops the test with the module's path and the function's name, rather than
  // with a call through a null pointer.
  if (function == nullptr) {
    throw std::runtime_error(module.File().string() + " has no " + name);
  }
  return function;
}

std::filesystem::path CopyInto(const std::filesystem::path& file,
                               const std::filesystem::path& folder, std::string_view name) {
  const std::filesystem::path copy = folder / name;
  // Overwriting lets a second copy go into the same folder under the same name.
  std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  return ProgramFile().parent_path();
}

std::filesystem::path FakeModule(std::string_view target) {
  return ProgramFolder() / (std::string(target) + HALVO_PRESETS_MODULE_SUFFIX);
}

std::filesystem::path BuiltLibrary() {
  return (ProgramFolder() / HALVO_PRESETS_BIN_FOLDER / kLibraryFileName).lexically_normal();
}

std::filesystem::path BuiltShell() {
  return (ProgramFolder() / HALVO_PRESETS_BIN_FOLDER / kShellFileName).lexically_normal();
}

LoadedModule::LoadedModule(const std::filesystem::path& file)
    : m_File(file), m_Library(LoadOrThrow(file)) {}

// Members are initialised in the order of their declaration, so m_Module has to stay declared
// before the two pointers that are looked up in it.
LibraryCopy::LibraryCopy(const std::filesystem::path& folder)
    : m_Module(CopyInto(BuiltLibrary(), folder, kLibraryFileName)),
      m_Load(FindOrThrow<LoadParametersFromFileFn>(m_Module, "LoadParametersFromFile")),
      m_Initialize(FindOrThrow<HalvoFX_InitializeFn>(m_Module, "HalvoFX_Initialize")) {}

FakeShellCopy::FakeShellCopy(const std::filesystem::path& folder, std::string_view fakeTarget)
    : m_Module(CopyInto(FakeModule(fakeTarget), folder, kShellFileName)),
      m_pRecord(FindOrThrow<FakeShellRecordFn>(m_Module, "FakeShell_Record")()) {}

FakeControl::FakeControl()
    : m_Module(FakeModule("fake_control")),
      m_pRecord(FindOrThrow<FakeControlRecordFn>(m_Module, "FakeControl_Record")()) {
  *m_pRecord = {};
}

Shell::Shell() : m_Module(BuiltShell()) {}

uintptr_t Shell::Initialize(const std::string& text) const {
  using Fn = uintptr_t (*)(const char*, uint32_t, const char*);
  return FindOrThrow<Fn>(m_Module, "HalvoFX_Initialize")(text.c_str(), 0, kShellFileName);
}

uint8_t Shell::RegisterFile(uintptr_t instance, const char* file, const char* section,
                            uint32_t flags) const {
  using Fn = uint8_t (*)(uintptr_t, const char*, const char*, uint32_t);
  return FindOrThrow<Fn>(m_Module, "HalvoFX_Preset_RegisterFile")(instance, file, section, flags);
}

void Shell::Uninitialize(uintptr_t instance) const {
  using Fn = void (*)(uintptr_t);
  FindOrThrow<Fn>(m_Module, "HalvoFX_Uninitialize")(instance);
}

std::string Narrow(const std::filesystem::path& path) {
  const std::u16string wide = path.u16string();
  // The first call has no buffer and just measures. The string is made that long, and the second
  // call is given one more for the terminator, which lands on the string's own closing null: 8
  // characters of text mean a size of 9.
  std::string narrow(os::Utf16ToAnsi(wide.c_str(), nullptr, 0).length, '\0');
  if (!os::Utf16ToAnsi(wide.c_str(), narrow.data(), narrow.size() + 1).ok) {
    throw std::runtime_error("a path that has no narrow text");
  }
  return narrow;
}

std::u16string Wide(const std::filesystem::path& path) {
  return path.u16string();
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::filesystem::path& folder)
    : m_Previous(std::filesystem::current_path()) {
  std::filesystem::current_path(folder);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
  // The overload with an error code is used because an exception leaving a destructor would end
  // the program.
  std::error_code ignored;
  std::filesystem::current_path(m_Previous, ignored);
}

}  // namespace halvo::presets
