// The firmware module the library's requests address, chosen as the library chooses it when a
// session starts: bit 0x2000 of the registry value "OrvasonicOptions" picks the second module.
#pragma once

#include <cstdint>

namespace halvo::halvofx {

[[nodiscard]] uint32_t SessionModuleId();

}  // namespace halvo::halvofx
