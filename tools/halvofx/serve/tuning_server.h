// The tuning page's HTTP server: the embedded page, the JSON API of TuningApi under /api/, and
// the stream of state changes (/api/events, server-sent events), with the access rules:
//
// - every /api/ request carries the server's token (query "token" or header "X-Halvo-Token"),
//   else 403;
// - the Host header must name the address and port the server is bound to (a page of another
//   site that a rebinding name points here gets 403);
// - a POST needs an Origin of that same address (cross-site writes get 403);
// - bodies over kMaxBodyBytes get 413.
//
// A watcher thread reads the live state every poll interval and wakes the event streams when it
// changed, so that changes from anywhere (another page, halvofx set, a host) reach every page.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tuning_api.h"

namespace httplib {
class Server;
}

namespace halvo::serve {

inline constexpr size_t kMaxBodyBytes = 1024 * 1024;
inline constexpr char kLoopbackAddress[] = "127.0.0.1";
inline constexpr char kTokenHeader[] = "X-Halvo-Token";

struct ServerOptions {
  std::string bind = kLoopbackAddress;
  int port = 0;  // 0: any free port
  std::chrono::milliseconds pollInterval{150};
  std::chrono::milliseconds reconnectInterval{2000};
};

class TuningServer {
 public:
  TuningServer(TuningApi& api, LiveSession& session, ServerOptions options);
  ~TuningServer();  // stops
  TuningServer(const TuningServer&) = delete;
  TuningServer& operator=(const TuningServer&) = delete;

  // Makes the token, binds and starts serving. false, with *error set, when the token source or
  // the address failed.
  [[nodiscard]] bool Start(std::string* error);
  // Ends the event streams, the watcher and the listener; harmless when repeated.
  void Stop();

  [[nodiscard]] int Port() const { return m_nPort; }
  [[nodiscard]] const std::string& Token() const { return m_sToken; }
  // "http://ADDRESS:PORT/?token=TOKEN"
  [[nodiscard]] std::string PageUrl() const;

 private:
  void Routes();
  void Watch();
  [[nodiscard]] bool HostAllowed(const std::string& host) const;
  [[nodiscard]] std::string HostName() const;

  TuningApi& m_Api;
  LiveSession& m_Session;
  ServerOptions m_Options;
  std::unique_ptr<httplib::Server> m_Http;
  std::string m_sToken;
  int m_nPort = 0;
  std::vector<std::string> m_AllowedHosts;
  std::thread m_Listener;
  std::thread m_Watcher;
  std::mutex m_WakeMutex;
  std::condition_variable m_Wake;
  std::atomic<bool> m_bStopping{false};
  std::atomic<bool> m_bListenerEnded{false};
  bool m_bStarted = false;
};

}  // namespace halvo::serve
