// Which parameter names a `halvofx list PATTERN` shows.
#pragma once

#include <string_view>

namespace halvo::halvofx {

// A pattern holding '*' (any run of characters) or '?' (any one character) is a glob that must
// match the whole name; any other pattern is a substring to find in the name. Both compare ASCII
// letters without regard to case. The empty pattern matches every name.
[[nodiscard]] bool NameMatches(std::string_view pattern, std::string_view name);

}  // namespace halvo::halvofx
