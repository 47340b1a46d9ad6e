/*
 * Hands a URL to the shell, which opens it with the user's registered handler.
 */
#include "os/open_url.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>

namespace halvo::os {

bool OpenUrl(const char* url) {
  std::wstring wide;
  // Each char becomes one UTF-16 unit without decoding, so url must be non-null ASCII.
  for (const char* c = url; *c != '\0'; ++c) wide.push_back(static_cast<wchar_t>(*c));
  const HINSTANCE result =
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecuteW answers a value above 32 on success.
  return reinterpret_cast<intptr_t>(result) > 32;
}

}  // namespace halvo::os
