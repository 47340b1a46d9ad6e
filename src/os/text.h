#pragma once

// Text conversions between the narrow encodings the library meets and UTF-16, always into a
// buffer the caller owns. Nothing here allocates, throws or reads past the input it is given.
//
// Every conversion follows one contract:
// - Length query: with out == nullptr and capacity == 0 nothing is written; the result is ok and
//   its length is the number of units the converted text needs, terminator not counted.
// - Otherwise the whole text is converted when it fits together with its terminator: the result
//   is ok, out holds the text and a terminating zero, and length is the text's length in units.
// - When it does not fit, or the system cannot convert it, the result is not ok and out holds the
//   empty text (when capacity > 0). length is then the units the text would need, or 0 when the
//   conversion itself failed. Nothing is ever cut short.
// - A null input text converts as the empty text.
//
// Invalid input is replaced, not refused: an ill-formed UTF-8 sequence (each maximal ill-formed
// subpart) and an unpaired UTF-16 surrogate become U+FFFD. The ANSI code page is the calling
// thread's on Windows (CP_THREAD_ACP: the code page of the thread's locale, whose converter puts
// its default character, usually '?', for a character the code page cannot show); on POSIX it is
// UTF-8, whatever the locale says.
//
// Threading: every function may run on any number of threads at once.

#include <cstddef>
#include <string_view>

namespace halvo::os {

struct TextConversion {
  bool ok = false;
  size_t length = 0;
};

inline constexpr char16_t kReplacementCharacter = u'\uFFFD';

// UTF-8 <-> UTF-16, identical on every target. The input is taken by length, so a zero unit inside
// it is converted like any other character (the terminator written after it is still added).
[[nodiscard]] TextConversion Utf8ToUtf16(std::string_view text, char16_t* out, size_t capacity);
[[nodiscard]] TextConversion Utf16ToUtf8(std::u16string_view text, char* out, size_t capacity);

// The calling thread's ANSI code page <-> UTF-16, for zero-terminated texts.
[[nodiscard]] TextConversion AnsiToUtf16(const char* text, char16_t* out, size_t capacity);
[[nodiscard]] TextConversion Utf16ToAnsi(const char16_t* text, char* out, size_t capacity);

}  // namespace halvo::os
