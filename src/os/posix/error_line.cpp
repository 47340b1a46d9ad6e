/*
 * Builds and writes error lines for standard error. Quoted and DescribeUser turn outside text and
 * user numbers into printable pieces, which callers join into the message for ReportError.
 */
#include "os/posix/error_line.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

namespace halvo::os::posix {
namespace {

constexpr char kErrorPrefix[] = "ERROR: ";
// getpwuid_r's own advice on a buffer for one entry.
constexpr size_t kUserEntryBytes = 1024;

void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; an escape byte, 0x1b,
  // becomes the four characters \x1b.
  if (byte < 0x20 || byte == 0x7f) {
    char code[5];
    std::snprintf(code, sizeof code, "\\x%02x", byte);
    out += code;
  } else {
    out += static_cast<char>(byte);
  }
}

}  // namespace

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  // The limit counts input bytes, before escaping: 160 control bytes can grow to 640 characters
  // between the quotes.
  for (size_t i = 0; i < text.size() && i < kQuotedTextLimit; ++i) {
    AppendEscaped(out, static_cast<unsigned char>(text[i]));
  }
  out += '"';
  if (text.size() > kQuotedTextLimit) {
    out += "...";
  }
  return out;
}

std::string DescribeUser(unsigned uid) {
  std::string text = "uid " + std::to_string(uid);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[kUserEntryBytes];
  // An unknown user gives 0 with `found` null, and an entry too big for the buffer gives an error;
  // both leave the bare number.
  if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer, sizeof buffer, &found) == 0 &&
      found != nullptr && found->pw_name != nullptr) {
    text += " (" + std::string(found->pw_name) + ")";
  }
  return text;
}

void ReportError(std::string_view message) {
  std::string line = kErrorPrefix;
  line += message;
  line += '\n';
  // One write, so that lines of several threads or processes do not interleave.
  const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(ignored);
}

}  // namespace halvo::os::posix
