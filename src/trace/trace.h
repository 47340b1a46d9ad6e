// The library's trace log: one function that filters by a process-wide level, formats one UTF-16
// line and hands it to the debugger output.
//
// Lines go to the debugger output (os/debug_output.h), one call per line; tests replace it through
// the platform layer's call table. A line reads
//   {ZevoIntelHaswell} Source.cpp(42) [4]: trace message\n
// or, when an expression is given,
//   {ZevoIntelHaswell} Source.cpp(42) [0]: ASSERT("expression") "message"\n
//
// The message and the line are composed in two buffers of kTraceBufferUnits UTF-16 units on the
// caller's stack; the log path never allocates and takes no lock. A message or line that does not
// fit is cut short so that the line still ends in its line feed.
//
// Levels: 0 errors, 2 warnings, 3 exported-call entry and block identifiers, 4 operation progress,
// 7 results. A message is written when its level is at most the trace level; the trace level starts
// at -1, so the log is silent until a level is set.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "trace/format.h"

// Writes one trace line (see above) unless level is above the trace level, in which case nothing is
// formatted. sourcePath is shortened to the part after its last backslash. expression is null for
// an ordinary message. The conversions of format are those of trace/format.h. Never fails towards
// the caller; a null sourcePath or format counts as empty text.
void TraceMessage(const char16_t* sourcePath, int32_t line, int32_t level,
                  const char16_t* expression, const char16_t* format, ...);

namespace halvo::trace {

// Opens every line; constant for the whole life of the library.
inline constexpr char16_t kModuleName[] = u"ZevoIntelHaswell";
static_assert(sizeof(kModuleName) / sizeof(char16_t) - 1 == 16);

// Size of the message buffer and of the line buffer, terminating NUL included.
inline constexpr size_t kTraceBufferUnits = 2048;

namespace detail {
// Relaxed atomic: a plain load and a plain store on our targets, but without a data race between
// the thread that sets the level and the threads that trace.
inline std::atomic<int32_t> traceLevel{-1};
}  // namespace detail

// The process-wide trace level; any negative value writes nothing.
inline void SetLevel(int32_t level) {
  detail::traceLevel.store(level, std::memory_order_relaxed);
}
inline int32_t Level() {
  return detail::traceLevel.load(std::memory_order_relaxed);
}

// The level test of TraceMessage, for callers that want to skip building arguments.
inline bool IsEnabled(int32_t level) {
  return level <= Level();
}

// The low 32 bits of a pointer or handle, for "0x%x".
inline uint32_t Low32(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

namespace detail {

// What a format directive or an argument type stands for, for the build-time check of HALVO_TRACE.
enum class ArgKind { Text, Integer, Real, Unsupported };

template <typename T>
consteval ArgKind KindOf() {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*> ||
                std::is_same_v<U, std::nullptr_t>) {
    return ArgKind::Text;
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, wchar_t> ||
                       std::is_same_v<U, char8_t> || std::is_same_v<U, char16_t> ||
                       std::is_same_v<U, char32_t>) {
    return ArgKind::Unsupported;  // a character is not a number, and "%c" is not supported
  } else if constexpr (std::is_integral_v<U> && sizeof(U) <= sizeof(uint32_t)) {
    return ArgKind::Integer;  // printed from its 32-bit pattern, as printf does
  } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
    return ArgKind::Real;
  } else {
    return ArgKind::Unsupported;  // pointers go through Low32, wide integers are truncated first
  }
}

// constexpr, not consteval: clang 14 refuses a consteval call inside the consteval check below.
constexpr ArgKind KindOfDirective(char16_t directive) {
  switch (directive) {
    case u's':
      return ArgKind::Text;
    case u'd':
    case u'u':
    case u'x':
      return ArgKind::Integer;
    case u'g':
      return ArgKind::Real;
    default:
      return ArgKind::Unsupported;
  }
}

// True when every directive of format is supported and takes the argument at its position, and
// the arguments and directives come out even.
template <typename... Args>
consteval bool FormatMatches(const char16_t* format) {
  constexpr ArgKind kinds[] = {KindOf<Args>()..., ArgKind::Unsupported};
  size_t next = 0;
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (*p != u'%') continue;
    ++p;
    if (*p == u'%') continue;
    const ArgKind wanted = KindOfDirective(*p);  // also Unsupported for a '%' at the very end
    if (wanted == ArgKind::Unsupported || next >= sizeof...(Args) || kinds[next] != wanted) {
      return false;
    }
    ++next;
  }
  return next == sizeof...(Args);
}

// Not constexpr on purpose: reaching it while checking a format fails the build.
void TraceFormatDoesNotMatchItsArguments();

// A format literal checked against the argument types at build time.
template <typename... Args>
struct CheckedFormat {
  template <size_t N>
  consteval CheckedFormat(const char16_t (&literal)[N]) : text(literal) {  // NOLINT: implicit
    if (!FormatMatches<Args...>(literal)) TraceFormatDoesNotMatchItsArguments();
  }
  const char16_t* text;
};

// Each argument as the type the formatter reads for it.
template <typename T>
auto AsTraceArgument(T value) {
  if constexpr (KindOf<T>() == ArgKind::Text) {
    return static_cast<const char16_t*>(value);
  } else if constexpr (KindOf<T>() == ArgKind::Real) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<T, bool> || std::is_signed_v<T>) {
    return static_cast<int32_t>(value);
  } else {
    return static_cast<uint32_t>(value);
  }
}

template <typename... Args>
void Trace(const char16_t* source, int32_t line, int32_t level,
           CheckedFormat<std::type_identity_t<Args>...> format, Args... args) {
  ::TraceMessage(source, line, level, nullptr, format.text, AsTraceArgument(args)...);
}

}  // namespace detail
}  // namespace halvo::trace

// Traces a message from the current unit: HALVO_TRACE(4, u"%s", u"m_AdspDevice.Open()...").
// The unit's own file name is passed, never a build machine's path. A filtered call costs the one
// level comparison; the format is checked against the arguments when the unit is compiled.
#define HALVO_TRACE(level, format, ...)                                                      \
  do {                                                                                       \
    if (const int32_t halvoTraceLevel = (level); ::halvo::trace::IsEnabled(halvoTraceLevel)) \
      ::halvo::trace::detail::Trace(u"" __FILE_NAME__, __LINE__, halvoTraceLevel,            \
                                    format __VA_OPT__(, ) __VA_ARGS__);                      \
  } while (false)
