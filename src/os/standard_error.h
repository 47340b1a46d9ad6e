#pragma once

// The process's standard error stream, for the one kind of line the library writes there besides
// its trace: the device channel's error report.
//
// WriteStandardErrorLine writes the parts of one line, one after another, and a line end, at
// once (nothing is buffered) and without allocating. The line end is the one the C runtime's text
// mode writes, so that the bytes are those a C++ stream would have written: LF on POSIX, CR LF on
// Windows. A closed or full stream drops the line: there is nowhere left to report that.
//
// POSIX:   write(2) on descriptor 2, the whole line in one writev where the stream takes it.
// Windows: WriteFile on GetStdHandle(STD_ERROR_HANDLE); nothing when the process has no such
//          handle.

#include <initializer_list>
#include <string_view>

namespace halvo::os {

void WriteStandardErrorLine(std::initializer_list<std::string_view> parts) noexcept;

}  // namespace halvo::os
