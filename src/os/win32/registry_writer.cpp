/*
 * Writes a list of binary values under one HKEY_LOCAL_MACHINE key and reports the outcome as text
 * fit for a user. The key is opened once and closed by its holder on every return path. Status
 * codes pass through Describe, and UTF-16 names through Narrow, to build the messages.
 */
#include "os/registry_writer.h"

#include <windows.h>

#include <string_view>

#include "os/text.h"

namespace halvo::os {
namespace {

std::string Narrow(std::u16string_view text) {
  // The first call only measures and the second writes; the extra unit of capacity is the string's
  // own terminator slot.
  const TextConversion needed = Utf16ToUtf8(text, nullptr, 0);
  std::string out(needed.length, '\0');
  static_cast<void>(Utf16ToUtf8(text, out.data(), out.size() + 1));
  return out;
}

std::string Describe(LONG status) {
  if (status == ERROR_ACCESS_DENIED) {
    return "access denied: writing HKEY_LOCAL_MACHINE needs an administrator's rights";
  }
  return "the registry refused it (error " + std::to_string(status) + ")";
}

// Owns one registry key handle; copying is deleted because two owners would close the same handle
// twice.
class Key {
 public:
  Key() = default;
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY* out() { return &key_; }
  [[nodiscard]] HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

RegistryWriteResult WriteLocalMachineBinaryValues(const char16_t* subKey,
                                                  const std::vector<RegBinaryValue>& values) {
  RegistryWriteResult result;
  const std::u16string key = subKey != nullptr ? subKey : u"";
  result.where = "HKEY_LOCAL_MACHINE\\" + Narrow(key);
  Key opened;
  // Opens the key or creates it if absent, so an empty list of values still leaves the key in
  // place and succeeds.
  LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t*>(key.c_str()),
                                0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.out(), nullptr);
  if (status != ERROR_SUCCESS) {
    result.error = "cannot open " + result.where + " for writing: " + Describe(status);
    return result;
  }
  // Writing stops at the first failure and nothing is rolled back: if the third value fails, the
  // first two stay written.
  for (const RegBinaryValue& value : values) {
    status = RegSetValueExW(opened.get(), reinterpret_cast<const wchar_t*>(value.name.c_str()), 0,
                            REG_BINARY, value.data.data(), static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) {
      result.error =
          "cannot write " + Narrow(value.name) + " under " + result.where + ": " + Describe(status);
      return result;
    }
  }
  result.ok = true;
  return result;
}

}  // namespace halvo::os
