#pragma once

// The text of one OUTPUT_DEBUG_STRING_EVENT, as the viewer prints it.

#include <cstddef>
#include <span>
#include <string>

namespace halvo::dbgview {

enum class DebugStringEncoding { Ansi, Utf16 };

// Decodes the bytes a debuggee handed to OutputDebugStringA (the ANSI code page) or
// OutputDebugStringW (UTF-16LE) into UTF-8. The text ends at the first terminating zero, or at the
// end of `bytes` when there is none; a trailing odd byte of UTF-16 text is ignored. Characters that
// cannot be decoded become U+FFFD.
[[nodiscard]] std::string DebugStringToUtf8(std::span<const std::byte> bytes,
                                            DebugStringEncoding encoding);

// `text` as one output line: a line feed is added unless the text already ends in one.
[[nodiscard]] std::string AsOutputLine(std::string text);

}  // namespace halvo::dbgview
