// The simulator's request framing over arbitrary bytes: the prefix decodes and encodes back to the
// same bytes, the model answers any request within its buffer, the log line is one line, and the
// state dump reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "adspsim/model/adspsim_model.h"
#include "adspsim/model/dump_reader.h"
#include "adspsim/model/frame.h"

namespace {

constexpr uint8_t kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 32;
constexpr size_t kDumpCapacity = 1 << 16;

adspsim_model& Model() {
  static adspsim_model model;  // carries state from input to input, as the daemon's does
  static const bool initialised = [] {
    adspsim_model_init(&model, nullptr);
    return true;
  }();
  (void)initialised;
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < ADSPSIM_FRAME_PREFIX_BYTES) return 0;
  adspsim::PrefixBytes bytes;
  std::memcpy(bytes.data(), data, bytes.size());
  const adspsim::FramePrefix prefix = adspsim::DecodePrefix(bytes);
  if (adspsim::EncodePrefix(prefix) != bytes) std::abort();

  // The data the request carries (or the room for the answer), fenced by guard bytes.
  const size_t dataBytes = size - ADSPSIM_FRAME_PREFIX_BYTES;
  std::vector<uint8_t> buffer(kGuardBytes + dataBytes + kGuardBytes, kGuardByte);
  std::memcpy(buffer.data() + kGuardBytes, data + ADSPSIM_FRAME_PREFIX_BYTES, dataBytes);
  uint8_t* requestData = buffer.data() + kGuardBytes;
  const uint32_t status =
      adspsim_model_request(&Model(), prefix.ioControlCode, prefix.header.data(),
                            prefix.header.size(), requestData, dataBytes);
  for (size_t i = 0; i < kGuardBytes; ++i) {
    if (buffer[i] != kGuardByte || buffer[kGuardBytes + dataBytes + i] != kGuardByte) std::abort();
  }

  const std::string line = adspsim::FormatLogLine(prefix, requestData, dataBytes, status);
  if (line.empty() || line.back() != '\n' || line.find('\n') != line.size() - 1) std::abort();

  static std::vector<char> dump(kDumpCapacity);
  const size_t length = adspsim_model_dump(&Model(), dump.data(), dump.size());
  if (length >= dump.size()) std::abort();  // the dump of any state fits its documented room
  if (!adspsim::ParseDump(std::string_view(dump.data(), length)).has_value()) std::abort();
  return 0;
}
