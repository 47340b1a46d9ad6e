// Outside text (a name, an argument, a path) inside a message line: in double quotes, each
// control character shown as '?', so that no line feed can start a forged second line, and cut
// after kMaxQuotedBytes bytes (never inside a UTF-8 sequence) with "..." so that one long text
// cannot flood the stream.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvo {

inline constexpr std::size_t kMaxQuotedBytes = 80;

[[nodiscard]] std::string QuotedText(std::string_view text);

// The same text without the quotes, for places whose own brackets already set it apart
// ("section [...]", a file name before its line number).
[[nodiscard]] std::string TamedText(std::string_view text);

}  // namespace halvo
