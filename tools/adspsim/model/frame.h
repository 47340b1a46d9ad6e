// The simulated driver's framing (docs/adspsim.md, adspsim_protocol.h): encoding and decoding of
// the fixed request prefix and the rules for which side carries the data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "adspsim/model/adspsim_protocol.h"

namespace adspsim {

struct FramePrefix {
  uint32_t ioControlCode = 0;
  std::array<uint8_t, ADSPSIM_HEADER_BYTES> header{};
  uint32_t dataBytes = 0;
};

using PrefixBytes = std::array<uint8_t, ADSPSIM_FRAME_PREFIX_BYTES>;

[[nodiscard]] FramePrefix DecodePrefix(const PrefixBytes& bytes);
[[nodiscard]] PrefixBytes EncodePrefix(const FramePrefix& prefix);

// The data follows the request for the command code only.
[[nodiscard]] inline bool RequestCarriesData(uint32_t ioControlCode) {
  return ioControlCode == ADSPSIM_IOCTL_COMMAND;
}
// The data follows a successful answer for every other code.
[[nodiscard]] inline bool AnswerCarriesData(uint32_t ioControlCode, uint32_t status) {
  return status == ADSPSIM_STATUS_SUCCESS && !RequestCarriesData(ioControlCode);
}

void StoreU32(uint8_t* out, uint32_t value);
[[nodiscard]] uint32_t LoadU32(const uint8_t* in);

// One JSON line (with its line end) for the request log: ioctl code, module, instance, command and
// total size from the header, the status, the data sent ("data") and the data answered ("reply")
// as lower-case hexadecimal.
[[nodiscard]] std::string FormatLogLine(const FramePrefix& prefix, const uint8_t* data,
                                        std::size_t dataBytes, uint32_t status);

}  // namespace adspsim
