/*
 * Converts text between UTF-8 and UTF-16 by way of single Unicode scalars. A decoder takes one
 * scalar at pos and moves pos on by at least one unit; an encoder writes one scalar and returns
 * how many units it took. Convert joins one of each in a counting walk and a writing walk.
 * Ill-formed input is replaced in the decoders, so the encoders only ever meet valid scalars.
 */
#include "os/text.h"

#include <cstdint>

namespace halvo::os {
namespace {

constexpr char32_t kReplacement = kReplacementCharacter;
constexpr char32_t kFirstSupplementary = 0x10000;

// Decodes the scalar at text[pos] and moves pos past it. An ill-formed sequence yields U+FFFD and
// consumes its maximal ill-formed subpart only, so that the byte that broke it starts afresh.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  // Needs pos < text.size(). The lead is consumed before any check, so even a bad byte moves the
  // walk on.
  const auto lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) {
    return lead;
  }
  int trailing = 0;
  char32_t scalar = 0;
  // Only the first trailing byte can have a narrower range. For E0 80 AF the range is A0..BF, so
  // 80 is refused unconsumed; 80 and AF are then bad leads of their own, three replacements in
  // all.
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray trailing
  // bytes and F5..FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    scalar = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    scalar = lead & 0x0Fu;
    low = lead == 0xE0 ? 0xA0 : low;    // no overlong forms
    high = lead == 0xED ? 0x9F : high;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    scalar = lead & 0x07u;
    low = lead == 0xF0 ? 0x90 : low;    // no overlong forms
    high = lead == 0xF4 ? 0x8F : high;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < trailing; ++i) {
    if (pos >= text.size()) {
      // The bytes taken so far count as one error: E2 82 at the end gives a single U+FFFD.
      return kReplacement;
    }
    const auto next = static_cast<uint8_t>(text[pos]);
    if (next < low || next > high) {
      return kReplacement;
    }
    scalar = (scalar << 6) | (next & 0x3Fu);
    ++pos;
    low = 0x80;
    high = 0xBF;
  }
  return scalar;
}

bool IsHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t DecodeUtf16(std::u16string_view text, size_t& pos) {
  const char16_t unit = text[pos++];
  // A high surrogate without its partner consumes only itself, so the next unit is decoded afresh.
  if (IsHighSurrogate(unit) && pos < text.size() && IsLowSurrogate(text[pos])) {
    const char16_t low = text[pos++];
    // D83C DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5.
    return kFirstSupplementary + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00);
  }
  if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
    return kReplacement;
  }
  return unit;
}

size_t EncodeUtf16(char32_t scalar, char16_t* out) {
  if (scalar < kFirstSupplementary) {
    out[0] = static_cast<char16_t>(scalar);
    return 1;
  }
  // U+1F3B5 leaves the offset 0xF3B5, whose upper bits 0x3C give D83C and whose low ten bits 0x3B5
  // give DFB5.
  const char32_t offset = scalar - kFirstSupplementary;
  out[0] = static_cast<char16_t>(0xD800 + (offset >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (offset & 0x3FFu));
  return 2;
}

size_t EncodeUtf8(char32_t scalar, char* out) {
  const auto byte = [](char32_t value) { return static_cast<char>(static_cast<uint8_t>(value)); };
  if (scalar < 0x80) {
    out[0] = byte(scalar);
    return 1;
  }
  if (scalar < 0x800) {
    out[0] = byte(0xC0 | (scalar >> 6));
    out[1] = byte(0x80 | (scalar & 0x3F));
    return 2;
  }
  if (scalar < kFirstSupplementary) {
    // U+20AC becomes E2 82 AC: four bits in the lead, then six in each trailing byte.
    out[0] = byte(0xE0 | (scalar >> 12));
    out[1] = byte(0x80 | ((scalar >> 6) & 0x3F));
    out[2] = byte(0x80 | (scalar & 0x3F));
    return 3;
  }
  out[0] = byte(0xF0 | (scalar >> 18));
  out[1] = byte(0x80 | ((scalar >> 12) & 0x3F));
  out[2] = byte(0x80 | ((scalar >> 6) & 0x3F));
  out[3] = byte(0x80 | (scalar & 0x3F));
  return 4;
}

// One walk counts, a second one writes once the caller's buffer is known to hold the result, so
// that a text that does not fit leaves nothing but the empty text behind.
template <typename In, typename Out, typename Decode, typename Encode>
TextConversion Convert(std::basic_string_view<In> text, Out* out, size_t capacity, Decode decode,
                       Encode encode) {
  // Four units hold the longest encoded scalar, which is four UTF-8 bytes or two UTF-16 units.
  Out scratch[4];
  size_t needed = 0;
  for (size_t pos = 0; pos < text.size();) {
    needed += encode(decode(text, pos), scratch);
  }
  if (out == nullptr && capacity == 0) {
    return {true, needed};
  }
  // Equality is refused too, because the terminator needs a unit: capacity 4 takes "abc" but not
  // "abcd".
  if (out == nullptr || needed >= capacity) {
    if (out != nullptr && capacity > 0) {
      out[0] = Out{};
    }
    return {false, needed};
  }
  size_t written = 0;
  for (size_t pos = 0; pos < text.size();) {
    // This needs no bounds check: the walk repeats the first one exactly, so it writes the counted
    // units and no more.
    written += encode(decode(text, pos), out + written);
  }
  out[written] = Out{};
  return {true, written};
}

}  // namespace

TextConversion Utf8ToUtf16(std::string_view text, char16_t* out, size_t capacity) {
  return Convert(text, out, capacity, DecodeUtf8, EncodeUtf16);
}

TextConversion Utf16ToUtf8(std::u16string_view text, char* out, size_t capacity) {
  return Convert(text, out, capacity, DecodeUtf16, EncodeUtf8);
}

}  // namespace halvo::os
