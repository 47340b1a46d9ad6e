#include "trace/format.h"

#include <charconv>
#include <cstdint>

#include "trace/general_real.h"

namespace halvo::trace {
namespace {

// Room for the longest decimal or hexadecimal text of a 32-bit integer, with margin.
constexpr size_t kNumberChars = 32;
constexpr char16_t kNullText[] = u"(null)";

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

// Appends to a caller's buffer and keeps one unit free for the terminating NUL.
class BoundedWriter {
 public:
  BoundedWriter(char16_t* buffer, size_t capacity) : m_pBuffer(buffer), m_nCapacity(capacity) {}

  void Put(char16_t unit) {
    if (m_nLength + 1 < m_nCapacity) {
      m_pBuffer[m_nLength++] = unit;
    } else {
      m_bTruncated = true;
    }
  }

  void PutText(const char16_t* text) {
    for (; *text != u'\0' && !m_bTruncated; ++text) Put(*text);
  }

  void PutAscii(const char* first, const char* last) {
    for (; first != last; ++first) Put(static_cast<char16_t>(static_cast<unsigned char>(*first)));
  }

  size_t Finish() {
    if (m_nCapacity == 0) return 0;
    // A pair cut in half would leave a lone surrogate that no sink can convert.
    if (m_bTruncated && m_nLength > 0 && IsHighSurrogate(m_pBuffer[m_nLength - 1])) --m_nLength;
    m_pBuffer[m_nLength] = u'\0';
    return m_nLength;
  }

 private:
  char16_t* m_pBuffer;
  size_t m_nCapacity;
  size_t m_nLength = 0;
  bool m_bTruncated = false;
};

void PutUnsigned(BoundedWriter& out, uint32_t value, int base) {
  char digits[kNumberChars];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, base);
  out.PutAscii(digits, result.ptr);
}

void PutSigned(BoundedWriter& out, int32_t value) {
  char digits[kNumberChars];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.PutAscii(digits, result.ptr);
}

// The C locale's "%.6g" on every target (the C runtimes' printf differ in exponent digits and NaN
// text), without the C++ runtime's floating-point conversions and their tables.
void PutReal(BoundedWriter& out, double value) {
  char digits[kGeneralRealChars];
  out.PutAscii(digits, WriteGeneralReal(digits, value));
}

// Writes the conversion named by `directive` and reports whether it was one of ours.
bool PutConversion(BoundedWriter& out, char16_t directive, va_list& args) {
  switch (directive) {
    case u's': {
      const char16_t* text = va_arg(args, const char16_t*);
      out.PutText(text != nullptr ? text : kNullText);
      return true;
    }
    case u'd':
      PutSigned(out, va_arg(args, int32_t));
      return true;
    case u'u':
      PutUnsigned(out, va_arg(args, uint32_t), 10);
      return true;
    case u'x':
      PutUnsigned(out, va_arg(args, uint32_t), 16);
      return true;
    case u'g':
      PutReal(out, va_arg(args, double));
      return true;
    case u'%':
      out.Put(u'%');
      return true;
    default:
      return false;
  }
}

}  // namespace

size_t FormatTextV(char16_t* buffer, size_t capacity, const char16_t* format, va_list args) {
  BoundedWriter out(buffer, capacity);
  if (format == nullptr || capacity == 0) return out.Finish();
  // va_list may be an array type; a copy gives PutConversion an lvalue it can advance.
  va_list cursor;
  va_copy(cursor, args);
  for (const char16_t* p = format; *p != u'\0'; ++p) {
    if (*p != u'%') {
      out.Put(*p);
    } else if (p[1] == u'\0') {
      out.Put(u'%');
    } else if (PutConversion(out, p[1], cursor)) {
      ++p;
    } else {
      out.Put(u'%');
    }
  }
  va_end(cursor);
  return out.Finish();
}

size_t FormatText(char16_t* buffer, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t length = FormatTextV(buffer, capacity, format, args);
  va_end(args);
  return length;
}

}  // namespace halvo::trace
