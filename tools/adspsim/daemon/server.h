// The daemon: hosts one firmware model behind N interface sockets and a control socket, serving
// every client from one poll loop. A client that breaks the framing or goes away mid-request loses
// its connection and nothing else.
#pragma once

#include <memory>
#include <string>

#include "adspsim/daemon/options.h"

namespace adspsim {

[[nodiscard]] std::string InterfaceFolderPath(const std::string& root);
[[nodiscard]] std::string ControlSocketPath(const std::string& root);
[[nodiscard]] std::string PidFilePath(const std::string& root);

class Server {
 public:
  explicit Server(const Options& options);
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server();  // removes whatever Start published

  // Creates the root and interface folders (mode 0700), the interface entries, the control socket,
  // the log file and the pid file. A second daemon on the same root is refused; the files of one
  // that died are replaced. On failure returns false with a one-line reason and publishes nothing.
  [[nodiscard]] bool Start(std::string* error);

  // A line that says where the daemon serves, for the "ready" report.
  [[nodiscard]] std::string ReadyLine() const;

  // Serves until a stop request or SIGTERM/SIGINT/SIGHUP; removes the published files before it
  // returns. Returns the process exit status.
  int Run();

 private:
  struct State;
  std::unique_ptr<State> m_pState;
};

// `adspsim --dump`: prints the running daemon's state to standard output. Exit status.
int RunDump(const std::string& root);
// `adspsim --stop`: stops the running daemon and returns once its files are gone. Exit status.
int RunStop(const std::string& root);

}  // namespace adspsim
