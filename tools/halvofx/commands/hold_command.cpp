// halvofx hold
#include <CLI/CLI.hpp>

#include <memory>

#include "command_context.h"
#include "library_session.h"
#include "os/stop_request.h"

namespace halvo::halvofx {
namespace {

int Run(CommandContext& context) {
  // The local pointer is what holds the session: it is released when Run returns, by whichever
  // path.
  const std::unique_ptr<LibrarySession> session = OpenLibrarySession(context, false);
  if (!session) return kExitFailed;
  std::fputs(
      "halvofx: holding the session open; set, load and every other client now build on "
      "one state (stop with Ctrl-C, Ctrl-Break or SIGTERM)\n",
      context.err);
  // The wait below blocks, so a message left in a buffered stream would not be seen until the
  // session ended.
  std::fflush(context.err);
  const char* stop = os::WaitForStopRequest();
  if (stop == nullptr) {
    std::fputs("halvofx: cannot wait for a stop request\n", context.err);
    return kExitFailed;
  }
  std::fprintf(context.err, "halvofx: %s: session closed\n", stop);
  return kExitDone;
}

}  // namespace

void AddHoldCommand(CLI::App& app, CommandContext& context) {
  CLI::App* hold = app.add_subcommand(
      "hold",
      "keep a session open until stopped, so that a series of set calls builds on one "
      "state");
  // Hold has no options, so the callback needs nothing but the context, which must outlive it.
  hold->callback([&context] { context.Choose("hold", [&context] { return Run(context); }); });
}

}  // namespace halvo::halvofx
