// halvofx serve: the tuning page (serve/, docs/tuning-page.md)
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "command_context.h"
#include "library.h"
#include "serve_command.h"

namespace halvo::halvofx {
namespace {

struct ServeOptions {
  serve::ServeCommand command;
  bool noOpen = false;
};

int Run(CommandContext& context, const ServeOptions& options) {
  HostedLibrary* library = context.Library();
  if (library == nullptr) return kExitFailed;
  // Filled by position, so the order here has to match the members of LibraryFunctions.
  const serve::LibraryFunctions functions{library->Initialize, library->Uninitialize,
                                          library->IsConnectionActive, library->SetParameter};
  // The options are const here, so the setting is made on a copy. The flag is negative and the
  // setting positive: without --no-open, noOpen is false and open becomes true.
  serve::ServeCommand command = options.command;
  command.open = !options.noOpen;
  return serve::RunServe(functions, command, context.out, context.err);
}

}  // namespace

void AddServeCommand(CLI::App& app, CommandContext& context) {
  auto options = std::make_shared<ServeOptions>();
  CLI::App* serve = app.add_subcommand(
      "serve",
      "serve the tuning page and its API on one open session, print its address and stop on "
      "Ctrl-C (docs/tuning-page.md)");
  // --port and --bind write straight into the command that is copied for RunServe, so the defaults
  // are the ones ServeCommand starts with.
  serve->add_option("--port", options->command.server.port, "port to listen on; 0: any free one")
      ->check(CLI::Range(0, 65535));
  serve
      ->add_option("--bind", options->command.server.bind,
                   "address to listen on (127.0.0.1 unless given; another one is warned about)")
      ->check([](const std::string& address) {
        // CLI11 takes an empty result as acceptance and any other text as the error to show.
        // Nothing but emptiness is tested here.
        return address.empty() ? std::string("an address is needed") : std::string();
      });
  serve->add_flag("--no-open", options->noOpen, "do not ask the desktop's browser to open it");
  serve->callback([&context, options] {
    context.Choose("serve", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
