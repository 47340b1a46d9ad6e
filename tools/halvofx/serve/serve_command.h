// `halvofx serve [--port N] [--bind ADDR] [--no-open]`: holds one session of the control library
// open, serves the tuning page and its API (docs/tuning-page.md) and prints the page's address on
// standard output, until SIGINT, SIGTERM or Ctrl-C.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "live_session.h"
#include "tuning_server.h"

namespace halvo::serve {

struct ServeCommand {
  ServerOptions server;
  bool open = true;  // hand the address to the desktop's browser
};

struct ServeParse {
  std::optional<ServeCommand> command;
  std::string error;  // one line, when there is no command
};

// Parses the arguments after "serve".
[[nodiscard]] ServeParse ParseServeArguments(const std::vector<std::string>& arguments);

inline constexpr char kServeUsage[] =
    "halvofx [--library FILE] serve [--port N] [--bind ADDR] [--no-open]\n"
    "  Serves the tuning page on ADDR:N (127.0.0.1 and a free port unless given) and prints\n"
    "  its address; stop it with Ctrl-C.\n";

// Runs the server until a stop signal: 0 after a clean stop, 1 when it could not start (the
// reason on err).
int RunServe(const LibraryFunctions& library, const ServeCommand& command, std::FILE* out,
             std::FILE* err);

}  // namespace halvo::serve
