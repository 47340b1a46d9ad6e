/*
 * Converts a debug string's raw bytes to UTF-8 and completes the line end. UTF-16 is the meeting
 * point: ANSI text is widened first, then both encodings share one conversion. The text is cut at
 * its first zero before any conversion, so leftover bytes behind it are never decoded.
 */
#include "debug_string.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace halvo::dbgview {
namespace {

// Both conversions take int lengths; a debug string is at most 65535 units long, far below this.
bool FitsInt(size_t length) {
  return length <= static_cast<size_t>(INT_MAX);
}

std::wstring AnsiToUtf16(std::string_view ansi) {
  // The system call rejects a length of zero, so empty text returns early.
  if (ansi.empty() || !FitsInt(ansi.size())) {
    return {};
  }
  const int length = static_cast<int>(ansi.size());
  // The first call, without a buffer, only measures; the second fills a string of exactly that
  // size.
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, nullptr, 0);
  if (units <= 0) {
    return {};
  }
  std::wstring utf16(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), length, utf16.data(), units);
  return utf16;
}

std::string Utf16ToUtf8(std::wstring_view utf16) {
  if (utf16.empty() || !FitsInt(utf16.size())) {
    return {};
  }
  const int length = static_cast<int>(utf16.size());
  // With no flags set, a lone surrogate becomes U+FFFD instead of failing the call.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::wstring Utf16FromBytes(std::span<const std::byte> bytes) {
  // The division drops an odd last byte: five bytes give two units.
  std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(units.data(), bytes.data(), units.size() * sizeof(wchar_t));
  // Without a zero, find returns npos, the largest size_t, and min keeps the full length.
  units.resize(std::min(units.size(), units.find(L'\0')));
  return units;
}

std::string AnsiFromBytes(std::span<const std::byte> bytes) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

std::string DebugStringToUtf8(std::span<const std::byte> bytes, DebugStringEncoding encoding) {
  if (encoding == DebugStringEncoding::Utf16) {
    return Utf16ToUtf8(Utf16FromBytes(bytes));
  }
  return Utf16ToUtf8(AnsiToUtf16(AnsiFromBytes(bytes)));
}

std::string AsOutputLine(std::string text) {
  // Only the last character counts, so "\r\n" stays unchanged and inner line feeds do not matter.
  if (text.empty() || text.back() != '\n') {
    text.push_back('\n');
  }
  return text;
}

}  // namespace halvo::dbgview
