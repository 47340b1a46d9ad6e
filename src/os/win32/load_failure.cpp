/*
 * Turns the calling thread's last Win32 error into a short reason that ends with its number.
 */
#include "os/load_failure.h"

#include <windows.h>

namespace halvo::os {

std::string LastLoadFailure() {
  const DWORD error = GetLastError();
  if (error == ERROR_SUCCESS) return {};
  char text[512] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, error, 0, text, sizeof text, nullptr);
  std::string reason(text, length);
  // System messages end in a period and a line break, removed so the number can follow: "Access is
  // denied.\r\n" becomes "Access is denied (error 5)".
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "the loader refused it";
  return reason + " (error " + std::to_string(error) + ")";
}

}  // namespace halvo::os
