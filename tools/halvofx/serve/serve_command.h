// `halvofx serve [--port N] [--bind ADDR] [--no-open]`: holds one session of the control library
// open, serves the tuning page and its API (docs/tuning-page.md) and prints the page's address on
// standard output, until SIGINT, SIGTERM or Ctrl-C.
#pragma once

#include <cstdio>
#include <string>

#include "live_session.h"
#include "tuning_server.h"

namespace halvo::serve {

struct ServeCommand {
  ServerOptions server;
  bool open = true;  // hand the address to the desktop's browser
};

// Runs the server until a stop signal: 0 after a clean stop, 1 when it could not start (the
// reason on err).
int RunServe(const LibraryFunctions& library, const ServeCommand& command, std::FILE* out,
             std::FILE* err);

}  // namespace halvo::serve
