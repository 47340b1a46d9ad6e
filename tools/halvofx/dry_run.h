// Dry runs: parameter changes made on a private copy of the engine, showing what the library would
// send for each (the block, its words, the SetParameter request) without sending anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/state_blocks.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

struct DryRunChange {
  const CatalogueEntry* entry = nullptr;  // handled by the engine
  double value = 0.0;
};

// The fixed fields of the request the library would send for one block.
struct RequestFields {
  uint32_t moduleId = 0;  // header: the firmware module addressed
  uint32_t instance = 0;
  int32_t command = 0;     // SetParameter
  uint32_t totalSize = 0;  // the data record's size + the header's 16 bytes
  uint32_t blockId = 0;    // record: the block identifier
  uint32_t blockSize = 0;  // record: the block's length in bytes, head included
};

struct DryRunStep {
  const CatalogueEntry* entry = nullptr;
  double asked = 0.0;
  std::optional<double> limitedTo;  // the value the engine's limits made of `asked`
  bool sendsBlock = false;          // false: the engine keeps the value and builds no block
  uint32_t blockId = 0;
  std::vector<int32_t> payload;   // the block's words after its 8-byte head, Coefs order
  std::vector<int> payloadWords;  // the Coefs word each payload word is, for their kinds
  RequestFields request;
  std::vector<uint8_t> record;  // the record's first 17 + blockSize bytes; zeros follow
};

// The header's module, chosen as the library chooses it at start-up.
struct DryRunTarget {
  uint32_t moduleId = 5;
};

// Applies the changes in order to a copy of `start` and records each step; `start` is untouched.
[[nodiscard]] std::vector<DryRunStep> DryRun(const orvasonic::EngineSection& start,
                                             const std::vector<DryRunChange>& changes,
                                             const DryRunTarget& target);

}  // namespace halvo::halvofx
