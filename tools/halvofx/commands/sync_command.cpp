// halvofx sync
#include <CLI/CLI.hpp>

#include <map>
#include <memory>
#include <vector>

#include "command_context.h"
#include "commands.h"
#include "engine/equaliser.h"
#include "engine/parameter_readback.h"
#include "library_session.h"
#include "session_state.h"

namespace halvo::halvofx {
namespace {

// From a field of EQ1's left band set to the same field of its right-channel set.
constexpr uint32_t kRightSetOffset =
    orvasonic::kBandFamilies[1].base - orvasonic::kBandFamilies[0].base;
static_assert(orvasonic::kBandFamilies[1].right && !orvasonic::kBandFamilies[0].right);

// In discrete mode a band's shift word is that of the channel designed last: when that was EQ1's
// right channel, its band is sent again from the right channel after the left, so that the word
// stays as it is.
bool RightDesignedLast(const orvasonic::EngineSection& state,
                       const orvasonic::BandParameter& band) {
  if (band.equaliser != 0 || state.params.eq[0].discrete == 0) return false;
  const int32_t* w = state.coefs.eq[0].w;
  const int32_t last = w[orvasonic::EqLastDesignWord(band.band)];
  const int32_t left = w[orvasonic::EqInterleavedWord(band.band)];
  const int32_t right = w[orvasonic::EqInterleavedWord(band.band) + 1];
  return last == right && last != left;
}

// One identifier per block, the lowest that produces it, in ascending block order; each is set to
// its current value, which gives its words again and sends its block.
std::vector<ParameterChange> BlockChanges(const orvasonic::EngineSection& state,
                                          const ParameterCatalogue& catalogue) {
  std::map<uint32_t, const CatalogueEntry*> firstOfBlock;
  for (const CatalogueEntry& entry : catalogue.Entries()) {
    if (entry.Handled() && entry.info->blockId != orvasonic::kNoBlockId) {
      firstOfBlock.emplace(entry.info->blockId, &entry);
    }
  }
  std::vector<ParameterChange> changes;
  const auto add = [&](const CatalogueEntry* entry) {
    changes.push_back(
        {entry, orvasonic::ReadParameter(state.params, state.coefs, entry->id)->value});
  };
  for (const auto& [block, entry] : firstOfBlock) {
    add(entry);
    if (const auto band = orvasonic::DecodeBandParameter(entry->id);
        band && RightDesignedLast(state, *band)) {
      add(catalogue.FindById(entry->id + kRightSetOffset));
    }
  }
  return changes;
}

int Run(CommandContext& context) {
  // The session is opened first, so that the state read is the one the changes are made on.
  const std::unique_ptr<LibrarySession> session = OpenLibrarySession(context);
  if (!session) return kExitFailed;
  const CurrentState state = ReadCurrentState(context.catalogue, kSessionRate);
  if (!state.engine || !state.live) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  const std::vector<ParameterChange> changes = BlockChanges(*state.engine, context.catalogue);
  const int status = RunSet(*session, changes, context.out, context.err);
  if (status == kExitDone) {
    std::fprintf(context.out, "sent every block of the current state (%zu changes)\n",
                 changes.size());
  }
  return status;
}

}  // namespace

void AddSyncCommand(CLI::App& app, CommandContext& context) {
  CLI::App* sync = app.add_subcommand(
      "sync",
      "send every block of the current state to the effect module, so that a DSP that "
      "kept blocks of an older session (or restarted) matches the engine again");
  sync->callback([&context] { context.Choose("sync", [&context] { return Run(context); }); });
}

}  // namespace halvo::halvofx
