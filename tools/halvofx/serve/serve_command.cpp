/*
 * Runs the tuning server from the command line until a signal asks it to stop. RunServe builds the
 * catalogue, session, API and server in that order, prints the address once the server listens,
 * then polls an atomic flag that the signal handler sets. A session that is not connected is only
 * reported; a failed server start ends the command with 1.
 */
#include "serve_command.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "catalogue.h"
#include "os/open_url.h"
#include "tuning_api.h"

namespace halvo::serve {
namespace {

constexpr auto kStopCheckInterval = std::chrono::milliseconds(50);

std::atomic<bool> g_bStopRequested{false};

extern "C" void RequestStop(int) {
  g_bStopRequested = true;
}

}  // namespace

int RunServe(const LibraryFunctions& library, const ServeCommand& command, std::FILE* out,
             std::FILE* err) {
  if (command.server.bind != kLoopbackAddress) {
    std::fprintf(err,
                 "halvofx: warning: serving on %s: other machines that reach this address can "
                 "open the page when they learn its token\n",
                 command.server.bind.c_str());
  }
  // Destruction runs backwards, so the server's threads are joined before the API and session they
  // use go away.
  const Catalogue catalogue;
  LiveSession session(library);
  if (!session.Status().connected) {
    std::fprintf(err, "halvofx: %s; the page will show it and retry\n",
                 session.Status().lastError.c_str());
  }
  TuningApi api(catalogue, session);
  TuningServer server(api, session, command.server);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(err, "halvofx: %s\n", error.c_str());
    return 1;
  }
  g_bStopRequested = false;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  const std::string url = server.PageUrl();
  std::fprintf(out, "%s\n", url.c_str());
  // Output to a pipe is normally buffered in full, so without the flush a waiting reader might not
  // get the address until exit.
  std::fflush(out);
  if (command.open && !os::OpenUrl(url.c_str())) {
    std::fputs("halvofx: no browser could be asked to open the page; open the address above\n",
               err);
  }
  while (!g_bStopRequested) std::this_thread::sleep_for(kStopCheckInterval);
  server.Stop();
  std::fputs("halvofx: stopped\n", err);
  return 0;
}

}  // namespace halvo::serve
