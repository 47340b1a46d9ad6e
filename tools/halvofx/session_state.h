// The engine state halvofx reads: the live session's shared section when a client holds one (read
// without writing it, os/shared_memory.h), otherwise the state a new session would start from.
#pragma once

#include <memory>
#include <string>

#include "engine/state_blocks.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

struct CurrentState {
  std::unique_ptr<orvasonic::EngineSection> engine;  // null when the live section cannot be read
  bool live = false;
  std::string source;  // where the state comes from, for the user; the reason when engine is null
};

// The live session's state; with no live session, a private engine initialised at fs and seeded
// from the stored settings, as the first client of a new session would make it.
[[nodiscard]] CurrentState ReadCurrentState(const ParameterCatalogue& catalogue, double fs);

// Whether a client holds the session's section now (false too when that cannot be told).
[[nodiscard]] bool LiveSessionExists();

// The note set, load and the other commands that open a session of their own write on standard
// error when no other client holds one: their changes start from the initial state and the stored
// settings and end with them.
void PrintFreshSessionNote(std::FILE* err);

}  // namespace halvo::halvofx
