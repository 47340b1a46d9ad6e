// The device requests the channel tests send, built as the session builds them. Linked as
// halvo_test_device_support (needs the device headers).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "device/AdspDevice.h"

namespace halvo::testing {

// A SetParameter record carrying the block `blockId` with `words`.
[[nodiscard]] std::unique_ptr<AdspParameterRequest> ParameterRecord(
    uint32_t blockId, const std::vector<int32_t>& words);

}  // namespace halvo::testing
