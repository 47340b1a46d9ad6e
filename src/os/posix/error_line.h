// "ERROR: " lines on standard error: how the POSIX platform layer tells the host's user about a
// failure that no result code can explain (a session folder another user made, a bad setting),
// in the form the device channel uses for its own failures.
#pragma once

#include <string>
#include <string_view>

namespace halvo::os::posix {

// Outside text longer than this many bytes is cut ("...") where an error line quotes it.
inline constexpr size_t kQuotedTextLimit = 160;

// `text` in double quotes, its control characters, quotes and backslashes escaped (\n, \", \\,
// \xNN) and cut after kQuotedTextLimit bytes, so that no outside text forges a line of its own.
[[nodiscard]] std::string Quoted(std::string_view text);

// "uid N (name)", or "uid N" when the user database does not know the number.
[[nodiscard]] std::string DescribeUser(unsigned uid);

// Writes "ERROR: " + message + "\n" to standard error with one write.
void ReportError(std::string_view message);

}  // namespace halvo::os::posix
