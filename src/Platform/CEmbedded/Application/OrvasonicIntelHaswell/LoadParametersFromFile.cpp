// The work of LoadParametersFromFile: hands a parameter file to the external shell module. The
// shell is loaded from this library's own folder, or else from the system's own places (never the
// current directory or PATH); one instance is opened with "ExternalModule;" + this library's full
// file name, asked to register the file, and closed again with the module before the call returns.
// The export itself, with its trace lines, lives with the other exports.
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LoadParametersFromFile.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/HalvoFX.h"
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/LibraryModule.h"
#include "os/dynamic_library.h"
#include "os/text.h"

namespace {

// The shell module's file name as the target names a shared library (set by the build).
constexpr char kShellModuleName[] = HALVO_SHELL_MODULE_NAME;
constexpr char kExternalModulePrefix[] = "ExternalModule;";
constexpr size_t kExternalModulePrefixLength = sizeof kExternalModulePrefix - 1;
// This library's full file name, its terminator included, as the shell's text carries it.
constexpr size_t kOwnFileNameBytes = 260;

// '/' separates folders on every target, and the target's own separator too.
constexpr char kFolderSeparators[] = {
    '/', static_cast<char>(std::filesystem::path::preferred_separator), '\0'};

struct OwnFile {
  char name[kOwnFileNameBytes];    // full file name
  char folder[kOwnFileNameBytes];  // its folder, ending in its separator
};

// This library's file name as the system reports it for the module the entry point recorded. A
// name that does not fit is refused, never cut into the name of some other file.
bool ReadOwnFile(OwnFile& own) {
  const halvo::os::ModuleHandle module = LibraryModule();
  if (module == nullptr || !halvo::os::ModuleFileName(module, own.name, sizeof own.name)) {
    return false;
  }
  const size_t separator = std::string_view(own.name).find_last_of(kFolderSeparators);
  if (separator == std::string_view::npos) return false;  // not a full file name
  const size_t folderLength = separator + 1;
  std::memcpy(own.folder, own.name, folderLength);
  own.folder[folderLength] = '\0';
  return true;
}

using InitText = std::array<char, kExternalModulePrefixLength + kOwnFileNameBytes>;

void BuildInitText(const OwnFile& own, InitText& text) {
  std::memcpy(text.data(), kExternalModulePrefix, kExternalModulePrefixLength);
  std::memcpy(text.data() + kExternalModulePrefixLength, own.name, std::strlen(own.name) + 1);
}

// A host's UTF-16 text in the calling thread's ANSI code page, sized by the converter itself (a
// UTF-16 unit can take three bytes in UTF-8). Null stays null.
class NarrowText {
 public:
  explicit NarrowText(const char16_t* text) {
    if (text == nullptr) return;
    const halvo::os::TextConversion needed = halvo::os::Utf16ToAnsi(text, nullptr, 0);
    if (!needed.ok) {
      m_bConverted = false;
      return;
    }
    m_sText.assign(needed.length, '\0');
    m_bConverted = halvo::os::Utf16ToAnsi(text, m_sText.data(), m_sText.size() + 1).ok;
    m_bNull = false;
  }

  // False when the text did not convert: it is then not passed on at all, since a missing section
  // name would have the shell apply the whole file.
  [[nodiscard]] bool Converted() const { return m_bConverted; }
  [[nodiscard]] const char* Get() const { return m_bNull ? nullptr : m_sText.c_str(); }

 private:
  std::string m_sText;
  bool m_bNull = true;
  bool m_bConverted = true;
};

bool LoadThroughShell(CHalvoFX& shell, const char16_t* first, const char16_t* third) {
  OwnFile own;
  if (!ReadOwnFile(own)) return false;
  if (!shell.Load(kShellModuleName, own.folder)) return false;
  InitText initText;
  BuildInitText(own, initText);
  if (!shell.Open(initText.data(), 0)) return false;
  const NarrowText narrowThird(third);
  const NarrowText narrowFirst(first);
  if (!narrowFirst.Converted() || !narrowThird.Converted()) return false;
  return shell.RegisterFile(narrowFirst.Get(), narrowThird.Get());
}

}  // namespace

bool LoadParametersThroughShell(CHalvoFX& shell, const char16_t* first,
                                const char16_t* third) noexcept {
  try {
    return LoadThroughShell(shell, first, third);
  } catch (...) {
    return false;  // out of memory for a text: nothing may unwind into the host
  }
}
