// halvofx store   and   halvofx restore
#include <CLI/CLI.hpp>

#include <memory>

#include "command_context.h"
#include "commands.h"
#include "library_session.h"
#include "session_state.h"
#include "state_values.h"
#include "stored_settings.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

int RunStore(CommandContext& context) {
  const CurrentState state = ReadCurrentState(context.catalogue, kSessionRate);
  if (!state.engine) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  // A state can be readable without being live. Storing it is refused, since it is itself what a
  // new session would start from.
  if (!state.live) {
    std::fputs(
        "halvofx: no live session to store (a new one would start from the stored "
        "settings as they are)\n",
        context.err);
    return kExitFailed;
  }
  const std::vector<StoredValue> values =
      AsStoredValues(ReadState(*state.engine, context.catalogue));
  // The result carries the outcome and its text: error explains a failure, and where names the
  // place for the message on success.
  const os::RegistryWriteResult written = WriteStoredValues(values);
  if (!written.ok) {
    std::fprintf(context.err, "halvofx: nothing stored: %s\n", written.error.c_str());
    return kExitFailed;
  }
  std::fprintf(context.out, "stored %zu values of the live session in %s\n", values.size(),
               written.where.c_str());
  return kExitDone;
}

int RunRestore(CommandContext& context) {
  std::vector<ParameterChange> changes;
  size_t skipped = 0;
  // A stored identifier that the catalogue lacks, or that this engine does not handle, is counted
  // and passed over, so it does not hold up the others.
  for (const StoredValue& stored : ReadStoredValues(context.catalogue)) {
    const CatalogueEntry* entry = context.catalogue.FindById(stored.id);
    if (entry == nullptr || !entry->Handled()) {
      ++skipped;
      continue;
    }
    changes.push_back({entry, stored.value});
  }
  // Tested before a session is opened. If 5 values are stored and all 5 are skipped, this message
  // alone appears and the count below is not printed.
  if (changes.empty()) {
    std::fputs("halvofx: no stored value of a parameter this engine handles\n", context.err);
    return kExitFailed;
  }
  const std::unique_ptr<LibrarySession> session = OpenLibrarySession(context);
  if (!session) return kExitFailed;
  // The status is held back so that the note on skipped values can follow whether or not RunSet
  // succeeded; skipped values do not change the exit status.
  const int status = RunSet(*session, changes, context.out, context.err);
  if (skipped > 0) {
    std::fprintf(context.err,
                 "halvofx: %zu stored value%s of parameters this engine does not "
                 "handle left out\n",
                 skipped, skipped == 1 ? "" : "s");
  }
  return status;
}

}  // namespace

void AddStoreCommands(CLI::App& app, CommandContext& context) {
  CLI::App* store = app.add_subcommand(
      "store",
      "write the live session's values as the stored settings (\"Param%u\" values of "
      "the registry), which the next new session starts from");
  // These commands take no options, so the lambdas need nothing but the context, which is held by
  // reference and must outlive them.
  store->callback(
      [&context] { context.Choose("store", [&context] { return RunStore(context); }); });
  CLI::App* restore = app.add_subcommand(
      "restore", "apply the stored settings to the live session, each change sent as set sends it");
  restore->callback(
      [&context] { context.Choose("restore", [&context] { return RunRestore(context); }); });
}

}  // namespace halvo::halvofx
