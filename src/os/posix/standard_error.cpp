#include "os/standard_error.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace halvo::os {
namespace {

constexpr std::string_view kLineEnd = "\n";
// Far more parts than any caller passes; further parts are dropped rather than allocated for.
constexpr size_t kMaxParts = 8;

}  // namespace

void WriteStandardErrorLine(std::initializer_list<std::string_view> parts) noexcept {
  iovec pieces[kMaxParts + 1];
  size_t count = 0;
  for (const std::string_view part : parts) {
    if (count == kMaxParts) {
      break;
    }
    pieces[count++] = {const_cast<char*>(part.data()), part.size()};
  }
  pieces[count++] = {const_cast<char*>(kLineEnd.data()), kLineEnd.size()};

  // A short write to a pipe leaves the rest to further writes.
  iovec* next = pieces;
  while (count > 0) {
    const ssize_t written = writev(STDERR_FILENO, next, static_cast<int>(count));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    auto left = static_cast<size_t>(written);
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
}

}  // namespace halvo::os
