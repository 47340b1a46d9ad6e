/*
 * Converts NUL-terminated text between the calling thread's ANSI code page and UTF-16, into a
 * buffer the caller owns. Both directions run alike: measure the input, ask the system converter
 * for the output size, then convert if the buffer holds that size and a NUL. A null buffer with
 * capacity 0 asks for the size alone. Refuse and Empty make the results that need no conversion.
 */
#include "os/text.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "os/fault_injection.h"

namespace halvo::os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

// The system converters count in int; longer texts are refused rather than cut.
constexpr size_t kMaxUnits = INT_MAX;

// Leaves a usable buffer as an empty string, so stale text is not taken for a result. The size is
// passed on when it was measured but the buffer could not take it; other failures give 0.
template <typename Out>
TextConversion Refuse(Out* out, size_t capacity, size_t needed) {
  if (out != nullptr && capacity > 0) {
    out[0] = Out{};
  }
  return {false, needed};
}

// Null and empty input are settled here because the converters return 0 for an input length of 0,
// which would read as failure.
template <typename Out>
TextConversion Empty(Out* out, size_t capacity) {
  if (out == nullptr && capacity == 0) {
    return {true, 0};
  }
  if (out == nullptr) {
    return {false, 0};
  }
  out[0] = Out{};
  return {true, 0};
}

}  // namespace

TextConversion AnsiToUtf16(const char* text, char16_t* out, size_t capacity) {
  if (FaultInjected(OsConcern::kText)) {
    return Refuse(out, capacity, 0);
  }
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length == 0) {
    return Empty(out, capacity);
  }
  if (length > kMaxUnits) {
    return Refuse(out, capacity, 0);
  }
  const int inputLength = static_cast<int>(length);
  const int needed = MultiByteToWideChar(CP_THREAD_ACP, 0, text, inputLength, nullptr, 0);
  if (needed <= 0) {
    return Refuse(out, capacity, 0);
  }
  const auto neededUnits = static_cast<size_t>(needed);
  if (out == nullptr && capacity == 0) {
    return {true, neededUnits};
  }
  // Equality is too small as well, since the NUL needs a unit: 4 units take a capacity of 5.
  if (out == nullptr || neededUnits >= capacity) {
    return Refuse(out, capacity, neededUnits);
  }
  const int written = MultiByteToWideChar(CP_THREAD_ACP, 0, text, inputLength,
                                          reinterpret_cast<wchar_t*>(out), needed);
  if (written != needed) {
    return Refuse(out, capacity, 0);
  }
  // The converter got an explicit length without the NUL, so it wrote none.
  out[written] = u'\0';
  return {true, neededUnits};
}

TextConversion Utf16ToAnsi(const char16_t* text, char* out, size_t capacity) {
  if (FaultInjected(OsConcern::kText)) {
    return Refuse(out, capacity, 0);
  }
  const size_t length = text != nullptr ? std::u16string_view(text).size() : 0;
  if (length == 0) {
    return Empty(out, capacity);
  }
  if (length > kMaxUnits) {
    return Refuse(out, capacity, 0);
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(text);
  const int inputLength = static_cast<int>(length);
  const int needed =
      WideCharToMultiByte(CP_THREAD_ACP, 0, wide, inputLength, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) {
    return Refuse(out, capacity, 0);
  }
  const auto neededBytes = static_cast<size_t>(needed);
  if (out == nullptr && capacity == 0) {
    return {true, neededBytes};
  }
  if (out == nullptr || neededBytes >= capacity) {
    return Refuse(out, capacity, neededBytes);
  }
  const int written =
      WideCharToMultiByte(CP_THREAD_ACP, 0, wide, inputLength, out, needed, nullptr, nullptr);
  if (written != needed) {
    return Refuse(out, capacity, 0);
  }
  out[written] = '\0';
  return {true, neededBytes};
}

}  // namespace halvo::os
