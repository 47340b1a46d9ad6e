/*
 * Finds the engine state to report, preferring a copy of the shared section over a privately built
 * engine. ReadCurrentState and LiveSessionExists both go through Snapshot, which composes the
 * section's name and copies its contents. Only the answer that no section exists leads on to the
 * stored settings; a failed read ends with a reason and no engine.
 */
#include "session_state.h"

#include <cstdio>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/SharedSection.h"
#include "engine/engine_init.h"
#include "os/shared_memory.h"
#include "stored_settings.h"

namespace halvo::halvofx {
namespace {

// The object name the library's sessions use for their section.
bool SectionObjectName(char16_t (&name)[CSharedSection::kNameCapacity]) {
  char16_t wide[sizeof CIntelHaswellManage::kSectionName] = {};
  for (size_t i = 0; i < sizeof CIntelHaswellManage::kSectionName; ++i) {
    wide[i] = static_cast<char16_t>(CIntelHaswellManage::kSectionName[i]);
  }
  return CSharedSection::ComposeName(wide, name);
}

os::SnapshotResult Snapshot(orvasonic::EngineSection& into) {
  char16_t name[CSharedSection::kNameCapacity];
  // A name that cannot be composed counts as a failure, not as an absent session, so
  // ReadCurrentState does not present the stored settings as the current state.
  if (!SectionObjectName(name)) return os::SnapshotResult::kFailed;
  return os::ReadSharedMemorySnapshot(name, &into, orvasonic::kEngineStateBytes);
}

}  // namespace

CurrentState ReadCurrentState(const ParameterCatalogue& catalogue, double fs) {
  CurrentState state;
  auto engine = std::make_unique<orvasonic::EngineSection>();
  switch (Snapshot(*engine)) {
    case os::SnapshotResult::kCopied:
      // The section exists but its engine is not ready: engine stays null and live false, while
      // LiveSessionExists answers true for the same section.
      if (engine->params.engineState != orvasonic::kEngineInitialised) {
        state.source = "the live session's engine is not initialised yet; try again";
        return state;
      }
      state.engine = std::move(engine);
      state.live = true;
      state.source = "the live session";
      return state;
    case os::SnapshotResult::kFailed:
      state.source = "the live session's state cannot be read";
      return state;
    case os::SnapshotResult::kNoSection:
      break;
  }
  char rate[32];
  std::snprintf(rate, sizeof rate, "%g", fs);
  state.engine = SeededEngine(fs, ReadStoredValues(catalogue));
  state.source =
      std::string("no live session: the initial state at ") + rate + " Hz and the stored settings";
  return state;
}

bool LiveSessionExists() {
  const auto scratch = std::make_unique<orvasonic::EngineSection>();
  // The copy is thrown away; only the result of the read counts.
  return Snapshot(*scratch) == os::SnapshotResult::kCopied;
}

void PrintFreshSessionNote(std::FILE* err) {
  std::fputs(
      "halvofx: no session was open: this one starts from the initial state and the stored "
      "settings and ends when halvofx does (halvofx hold keeps a session open)\n",
      err);
}

}  // namespace halvo::halvofx
