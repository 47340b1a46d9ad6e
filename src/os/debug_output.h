#pragma once

// The debugger output: where the trace log's lines go.
//
// WriteDebugLine hands one whole line of UTF-16 text to the debugger output in one piece, so the
// lines of different threads and processes never mix inside a line. It cannot fail towards its
// caller: a debugger output that nobody watches drops the line. It allocates no memory, takes no
// lock and keeps the caller's errno / last error as it found them.
//
// Windows: OutputDebugStringW, the line exactly as given.
// POSIX:   when the environment variable HALVO_DEBUG_OUTPUT names a file, the line is converted to
//          UTF-8 (an unpaired surrogate becomes U+FFFD) and appended to that file (created with
//          mode 0600 when missing) with one write(2) on a descriptor opened O_APPEND; "-" names
//          the standard error stream. Unset or empty, lines are dropped, as with no debugger.
//          A line that does not end in a line feed gets one, so the file stays a file of lines;
//          a line longer than kMaxDebugLineUnits is cut there (never inside a surrogate pair)
//          and still ends in a line feed. The variable is read on every call.
//
// A null line writes nothing. Tests replace the call through DebugOutputCallTable().

#include <cstddef>

#include "os/call_table.h"

namespace halvo::os {

inline constexpr char kDebugOutputVariable[] = "HALVO_DEBUG_OUTPUT";
inline constexpr char kDebugOutputStandardError[] = "-";
// Twice the trace log's 2048-unit line, so that no trace line is ever cut here.
inline constexpr size_t kMaxDebugLineUnits = 4096;

void WriteDebugLine(const char16_t* line);

struct DebugOutputCalls {
  void (*writeLine)(const char16_t* line);
};

// The system's own debugger output, and the calls in force.
const DebugOutputCalls& SystemDebugOutputCalls();
CallTable<DebugOutputCalls>& DebugOutputCallTable();

}  // namespace halvo::os
