#include <windows.h>

#include <stdexcept>
#include <string>

#include "os/text.h"
#include "support/registry_fixture.h"

namespace halvo::testing {
namespace {

constexpr DWORD kImportTimeoutMs = 60'000;
constexpr char kAnsiHeader[] = "REGEDIT4";

std::u16string Utf16(std::string_view utf8) {
  std::u16string wide(os::Utf8ToUtf16(utf8, nullptr, 0).length, u'\0');
  if (!os::Utf8ToUtf16(utf8, wide.data(), wide.size() + 1).ok) {
    throw std::runtime_error("cannot convert the fixture text");
  }
  return wide;
}

// regedit writes version 5 files as UTF-16LE after a byte-order mark and reads them so; REGEDIT4
// files are narrow text.
std::string FileBytes(std::string_view regText) {
  if (regText.starts_with(kAnsiHeader)) {
    return std::string(regText);
  }
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Utf16(regText)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::wstring RegeditPath() {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    throw std::runtime_error("cannot find the Windows folder");
  }
  return std::wstring(windows, length) + L"\\regedit.exe";
}

// Runs "regedit.exe /S file" and waits for it; regedit tells nothing through its exit code.
bool Import(const std::filesystem::path& file) {
  std::wstring command = L"\"" + RegeditPath() + L"\" /S \"" + file.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process)) {
    return false;
  }
  const bool finished = WaitForSingleObject(process.hProcess, kImportTimeoutMs) == WAIT_OBJECT_0;
  if (!finished) {
    TerminateProcess(process.hProcess, 1);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return finished;
}

HKEY RootOf(std::string_view key, std::string& subKey) {
  const size_t separator = key.find('\\');
  const std::string_view root = key.substr(0, separator);
  subKey = separator == std::string_view::npos ? "" : std::string(key.substr(separator + 1));
  if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  if (root == "HKEY_USERS") return HKEY_USERS;
  return nullptr;
}

bool KeyExists(std::string_view key) {
  std::string subKey;
  HKEY root = RootOf(key, subKey);
  if (root == nullptr) {
    return true;  // not a key this check can see
  }
  const std::u16string wide = Utf16(subKey);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(root, reinterpret_cast<const wchar_t*>(wide.c_str()), 0, KEY_QUERY_VALUE,
                    &opened) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

}  // namespace

void ScopedRegistryFixture::Install(std::string_view regText) {
  file_ = folder_.WriteFile("fixture.reg", FileBytes(regText));
  if (!Import(file_)) {
    throw std::runtime_error("regedit did not import " + file_.string());
  }
  // A text that deletes keys may remove what it named; otherwise every key it names is there.
  if (regText.find("[-") == std::string_view::npos) {
    for (const std::string& key : keys_) {
      if (!KeyExists(key)) {
        throw std::runtime_error("regedit did not import the key " + key);
      }
    }
  }
}

void ScopedRegistryFixture::Uninstall() noexcept {
  if (keys_.empty()) {
    return;
  }
  try {
    std::string deletions = kRegFileHeader;
    for (const std::string& key : keys_) {
      deletions += "[-" + key + "]\r\n";
    }
    Import(folder_.WriteFile("cleanup.reg", FileBytes(deletions)));
  } catch (...) {
    // The product's keys are cleared after the test program in any case (wine-run.sh).
  }
}

}  // namespace halvo::testing
