/*
 * Makes outside text fit for one message line; QuotedText adds the quotes to what TamedText has
 * cut and cleaned.
 */
#include "messages/quoted_text.h"

namespace halvo {
namespace {

bool IsUtf8Continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string TamedText(std::string_view text) {
  std::size_t length = text.size();
  if (length > kMaxQuotedBytes) {
    // text[length] is the first byte dropped; while it is a continuation byte the cut moves back,
    // so the whole sequence goes.
    length = kMaxQuotedBytes;
    while (length > 0 && IsUtf8Continuation(text[length])) --length;
  }
  std::string tamed;
  for (const char c : text.substr(0, length)) tamed += IsControl(c) ? '?' : c;
  if (length < text.size()) tamed += "...";
  return tamed;
}

std::string QuotedText(std::string_view text) {
  return '"' + TamedText(text) + '"';
}

}  // namespace halvo
