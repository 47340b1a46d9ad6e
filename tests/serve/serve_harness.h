// The tuning server of a test, in the test's own process: the control library loaded by file
// name as halvofx loads it, one session, the API and the server on 127.0.0.1 and a free port, and
// clients that speak to it as a browser would (token, Host, Origin) or break one rule at a time.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "library.h"
#include "live_session.h"
#include "tuning_api.h"
#include "tuning_server.h"

namespace halvo::serve::testing {

struct Reply {
  int status = 0;  // 0: no answer
  std::string body;
  std::string contentType;
  // The body as JSON (discarded when it is none).
  [[nodiscard]] nlohmann::json Json() const;
};

// What a request leaves out or changes of what a browser on the page sends.
struct Manners {
  bool token = true;
  bool tokenInHeader = true;          // else in the query
  std::string wrongToken;             // sent instead of the token when not empty
  std::string host;                   // the Host header when not empty
  std::optional<std::string> origin;  // the Origin of a POST; default: the page's own
};

class ServerHarness {
 public:
  ServerHarness();
  ~ServerHarness();

  [[nodiscard]] bool Started() const { return m_bStarted; }
  [[nodiscard]] const std::string& StartError() const { return m_sError; }
  [[nodiscard]] int Port() const { return m_Server->Port(); }
  [[nodiscard]] std::string Origin() const;
  [[nodiscard]] const TuningServer& Server() const { return *m_Server; }

  Reply Get(const std::string& path, const Manners& manners = {}) const;
  Reply Post(const std::string& path, const std::string& body, const Manners& manners = {}) const;
  Reply PostJson(const std::string& path, const nlohmann::json& body) const {
    return Post(path, body.dump());
  }
  // The current value of one parameter from /api/state (NaN when there is none).
  [[nodiscard]] double Value(const std::string& name) const;

 private:
  halvofx::HostedLibrary m_Library;
  Catalogue m_Catalogue;
  std::unique_ptr<LiveSession> m_Session;
  std::unique_ptr<TuningApi> m_Api;
  std::unique_ptr<TuningServer> m_Server;
  bool m_bStarted = false;
  std::string m_sError;
};

struct ClientHolder;

// A page's event stream, read on a thread of its own.
class EventReader {
 public:
  explicit EventReader(const ServerHarness& server);
  ~EventReader();

  // Waits until an event carries name = value (within tolerance) or the time is up.
  [[nodiscard]] bool WaitForValue(const std::string& name, double value,
                                  std::chrono::milliseconds limit);
  [[nodiscard]] size_t EventCount();

 private:
  void Take(const std::string& text);

  std::string m_sPath;
  std::unique_ptr<ClientHolder> m_Client;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  std::string m_sBuffer;
  std::map<std::string, double> m_Values;
  size_t m_nEvents = 0;
  std::atomic<bool> m_bStop{false};
  std::thread m_Thread;
};

}  // namespace halvo::serve::testing
