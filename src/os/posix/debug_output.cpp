#include "os/debug_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "os/fault_injection.h"
#include "os/posix/lock_folder.h"
#include "os/text.h"

namespace halvo::os {
namespace {

constexpr char kLineFeed = '\n';
// Three UTF-8 bytes at most per UTF-16 unit (a pair of units makes four), the added line feed
// and the terminator the converter writes.
constexpr size_t kLineBytes = kMaxDebugLineUnits * 3 + 2;
constexpr mode_t kNewFileMode = 0600;

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// The part of the line that is written: at most kMaxDebugLineUnits units, never ending between
// the two halves of a surrogate pair.
std::u16string_view BoundedLine(const char16_t* line) {
  size_t length = 0;
  while (length < kMaxDebugLineUnits && line[length] != u'\0') {
    ++length;
  }
  if (length == kMaxDebugLineUnits && line[length] != u'\0' && IsHighSurrogate(line[length - 1])) {
    --length;
  }
  return {line, length};
}

// A short write to a pipe or a full disk leaves the rest to a further write; the lines of other
// writers may then fall in between, which only a full disk or a signal can cause.
void WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
}

void WriteToTarget(const char* target, const char* bytes, size_t count) {
  if (std::strcmp(target, kDebugOutputStandardError) == 0) {
    WriteAll(STDERR_FILENO, bytes, count);
    return;
  }
  const posix::UniqueFd fd(
      open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, kNewFileMode));
  if (!fd.IsValid()) {
    return;
  }
  WriteAll(fd.Get(), bytes, count);
}

void WriteLine(const char16_t* line) {
  if (FaultInjected(OsConcern::kDebugOutput)) return;
  const char* const target = std::getenv(kDebugOutputVariable);
  if (target == nullptr || target[0] == '\0') {
    return;
  }
  const int savedErrno = errno;
  char bytes[kLineBytes];
  const TextConversion converted = Utf16ToUtf8(BoundedLine(line), bytes, sizeof bytes);
  if (converted.ok) {
    size_t count = converted.length;
    if (count == 0 || bytes[count - 1] != kLineFeed) {
      bytes[count++] = kLineFeed;
    }
    WriteToTarget(target, bytes, count);
  }
  errno = savedErrno;
}

constexpr DebugOutputCalls kSystemCalls = {WriteLine};

}  // namespace

const DebugOutputCalls& SystemDebugOutputCalls() {
  return kSystemCalls;
}

}  // namespace halvo::os
