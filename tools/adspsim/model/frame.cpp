/*
 * Converts a request prefix to and from its bytes on the stream and formats requests for the log.
 * Encoding and decoding share one set of offsets and the same little-endian helpers, so the two
 * directions cannot drift apart. The log line uses the header's direction rules to decide which of
 * its two data fields is filled.
 */
#include "adspsim/model/frame.h"

namespace adspsim {
namespace {

constexpr std::size_t kCodeOffset = 0;
constexpr std::size_t kHeaderOffset = 4;
constexpr std::size_t kLengthOffset = kHeaderOffset + ADSPSIM_HEADER_BYTES;
// With a 16-byte header the offsets are 0, 4 and 20, and the length field ends at 24. The build
// stops if the protocol's prefix size no longer matches.
static_assert(kLengthOffset + 4 == ADSPSIM_FRAME_PREFIX_BYTES);

void AppendHex(std::string& out, const uint8_t* bytes, std::size_t count) {
  constexpr char kDigits[] = "0123456789abcdef";
  out.reserve(out.size() + 2 * count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
}

// Writes the value without quotes, so it suits numbers only; the caller adds the separators.
void AppendField(std::string& out, const char* name, const std::string& value) {
  out += '"';
  out += name;
  out += "\": ";
  out += value;
}

}  // namespace

// Shifts put the lowest byte first whatever the host's byte order: 64017 (0xFA11) becomes 11 FA 00
// 00.
void StoreU32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before its shift; otherwise it would be promoted to a signed int, which
// cannot hold a top byte of 0x80 or more shifted by 24.
uint32_t LoadU32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

FramePrefix DecodePrefix(const PrefixBytes& bytes) {
  FramePrefix prefix;
  prefix.ioControlCode = LoadU32(&bytes[kCodeOffset]);
  for (std::size_t i = 0; i < prefix.header.size(); ++i)
    prefix.header[i] = bytes[kHeaderOffset + i];
  prefix.dataBytes = LoadU32(&bytes[kLengthOffset]);
  return prefix;
}

PrefixBytes EncodePrefix(const FramePrefix& prefix) {
  PrefixBytes bytes{};
  StoreU32(&bytes[kCodeOffset], prefix.ioControlCode);
  for (std::size_t i = 0; i < prefix.header.size(); ++i)
    bytes[kHeaderOffset + i] = prefix.header[i];
  StoreU32(&bytes[kLengthOffset], prefix.dataBytes);
  return bytes;
}

std::string FormatLogLine(const FramePrefix& prefix, const uint8_t* data, std::size_t dataBytes,
                          uint32_t status) {
  adspsim_header header{};
  (void)adspsim_read_header(prefix.header.data(), prefix.header.size(), &header);
  // At most one of these is true, since an answer carries data only for codes whose request does
  // not. When a code other than the command fails, both hex fields stay empty. The byte count
  // comes from the dataBytes argument, not from the prefix.
  const bool sent = RequestCarriesData(prefix.ioControlCode);
  const bool answered = AnswerCarriesData(prefix.ioControlCode, status);
  std::string line = "{";
  AppendField(line, "ioctl", std::to_string(prefix.ioControlCode));
  line += ", ";
  AppendField(line, "module", std::to_string(header.module_id));
  line += ", ";
  AppendField(line, "instance", std::to_string(header.instance));
  line += ", ";
  AppendField(line, "command", std::to_string(header.command));
  line += ", ";
  AppendField(line, "total_size", std::to_string(header.total_size));
  line += ", ";
  AppendField(line, "status", std::to_string(status));
  line += ", \"data\": \"";
  if (sent) AppendHex(line, data, dataBytes);
  line += "\", \"reply\": \"";
  if (answered) AppendHex(line, data, dataBytes);
  line += "\"}\n";
  return line;
}

}  // namespace adspsim
