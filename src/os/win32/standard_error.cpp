/*
 * Writes the given parts to standard error as one line, straight through the Win32 handle.
 * Failures are dropped silently, as there is nowhere left to report them.
 */
#include "os/standard_error.h"

#include <windows.h>

namespace halvo::os {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// False when the stream takes no more.
bool WriteAll(HANDLE stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    // A successful write of zero bytes also ends the loop, which would otherwise repeat forever.
    if (!WriteFile(stream, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

void WriteStandardErrorLine(std::initializer_list<std::string_view> parts) noexcept {
  const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  // A process without a console or redirected stream can have no handle here.
  if (stream == nullptr || stream == INVALID_HANDLE_VALUE) {
    return;
  }
  for (const std::string_view part : parts) {
    if (!WriteAll(stream, part)) {
      return;
    }
  }
  static_cast<void>(WriteAll(stream, kLineEnd));
}

}  // namespace halvo::os
