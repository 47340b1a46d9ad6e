#include "os/text.h"

#include "os/fault_injection.h"

// The narrow encoding of every text this library meets on POSIX systems is UTF-8: the host's
// texts, file names and the registry store. The locale is not consulted, so a process left in the
// "C" locale still reads non-ASCII names correctly.

namespace halvo::os {
namespace {

// A conversion the system refused: an empty output, as every refusal leaves it.
template <typename Unit>
TextConversion Refused(Unit* out, size_t capacity) {
  if (out != nullptr && capacity > 0) out[0] = Unit{};
  return TextConversion{};
}

}  // namespace

TextConversion AnsiToUtf16(const char* text, char16_t* out, size_t capacity) {
  if (FaultInjected(OsConcern::kText)) return Refused(out, capacity);
  return Utf8ToUtf16(text != nullptr ? std::string_view(text) : std::string_view(), out, capacity);
}

TextConversion Utf16ToAnsi(const char16_t* text, char* out, size_t capacity) {
  if (FaultInjected(OsConcern::kText)) return Refused(out, capacity);
  return Utf16ToUtf8(text != nullptr ? std::u16string_view(text) : std::u16string_view(), out,
                     capacity);
}

}  // namespace halvo::os
