#include "support/engine_blocks.h"

#include <cstddef>
#include <cstring>

#include "engine/Orvasonic3Control.h"

namespace halvo::testing {
namespace {

// Room for the largest block the engine cuts.
constexpr int32_t kBlockCapacity = 4096;
// The block id and the payload size that open every block.
constexpr std::size_t kBlockHeaderBytes = 8;

}  // namespace

std::optional<EngineBlock> CutBlock(const orvasonic::CoefsBlock& coefs, uint32_t id) {
  std::vector<uint8_t> bytes(kBlockCapacity);
  EngineBlock block;
  int32_t size = kBlockCapacity;
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&coefs, id, &block.id, bytes.data(), &size) !=
      0)
    return std::nullopt;
  block.words.resize((static_cast<std::size_t>(size) - kBlockHeaderBytes) / sizeof(int32_t));
  std::memcpy(block.words.data(), bytes.data() + kBlockHeaderBytes,
              block.words.size() * sizeof(int32_t));
  return block;
}

double RandomParameterValue(std::mt19937& random) {
  switch (std::uniform_int_distribution<int>(0, 4)(random)) {
    case 0:
      return std::uniform_int_distribution<int>(0, 1)(random);
    case 1:
      return std::uniform_int_distribution<int>(0, 10)(random);
    case 2:
      return std::uniform_real_distribution<double>(-30.0, 30.0)(random);
    case 3:
      return std::uniform_real_distribution<double>(20.0, 20000.0)(random);
    default:
      return std::uniform_real_distribution<double>(0.0, 100.0)(random);
  }
}

}  // namespace halvo::testing
