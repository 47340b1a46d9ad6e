#pragma once

// The program's command line as Windows hands it over: one string, split by each program itself.

#include <string_view>

namespace halvo::dbgview {

// The part of `commandLine` after its first token (the program's own name) and the blanks that
// follow it, unchanged: quoting and escapes stay exactly as the caller wrote them. The first token
// follows the rule Windows applies to program names: it runs to the next quote when it starts with
// one, else to the first space or tab. Empty when nothing follows the program name.
[[nodiscard]] std::wstring_view ArgumentsAfterProgramName(std::wstring_view commandLine);

}  // namespace halvo::dbgview
