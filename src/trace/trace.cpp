#include "trace/trace.h"

#include <cstdarg>

#include "os/debug_output.h"

namespace halvo::trace {
namespace {

// The line formats without their line feed, which ComposeLine adds after any cut.
constexpr char16_t kTraceLineFormat[] = u"{%s} %s(%d) [%d]: trace %s";
constexpr char16_t kAssertLineFormat[] = u"{%s} %s(%d) [%d]: ASSERT(\"%s\") \"%s\"";
constexpr char16_t kLineEnd = u'\n';

const char16_t* SourceName(const char16_t* sourcePath) {
  if (sourcePath == nullptr) return u"";
  const char16_t* name = sourcePath;
  for (const char16_t* p = sourcePath; *p != u'\0'; ++p) {
    if (*p == u'\\') name = p + 1;
  }
  return name;
}

// Composes the whole line into line (kTraceBufferUnits units). The text is cut one unit early so
// that the line feed always fits.
void ComposeLine(char16_t* line, const char16_t* source, int32_t lineNumber, int32_t level,
                 const char16_t* expression, const char16_t* message) {
  constexpr size_t kTextCapacity = kTraceBufferUnits - 1;
  const size_t length = expression == nullptr
                            ? FormatText(line, kTextCapacity, kTraceLineFormat, kModuleName, source,
                                         lineNumber, level, message)
                            : FormatText(line, kTextCapacity, kAssertLineFormat, kModuleName,
                                         source, lineNumber, level, expression, message);
  line[length] = kLineEnd;
  line[length + 1] = u'\0';
}

// Holds the two buffers (about 8 KB), kept out of TraceMessage so that a filtered call does not pay
// for setting up (or, on Windows, probing) that frame.
[[gnu::noinline]] void WriteLine(const char16_t* sourcePath, int32_t line, int32_t level,
                                 const char16_t* expression, const char16_t* format, va_list args) {
  char16_t message[kTraceBufferUnits];
  FormatTextV(message, kTraceBufferUnits, format, args);

  char16_t text[kTraceBufferUnits];
  ComposeLine(text, SourceName(sourcePath), line, level, expression, message);
  os::WriteDebugLine(text);
}

}  // namespace

}  // namespace halvo::trace

void TraceMessage(const char16_t* sourcePath, int32_t line, int32_t level,
                  const char16_t* expression, const char16_t* format, ...) {
  if (!halvo::trace::IsEnabled(level)) return;
  va_list args;
  va_start(args, format);
  halvo::trace::WriteLine(sourcePath, line, level, expression, format, args);
  va_end(args);
}
