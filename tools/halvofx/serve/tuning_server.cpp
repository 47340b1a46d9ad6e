/*
 * Serves the page and the tuning API over HTTP and streams state changes to open pages. Start
 * makes the token, binds, registers the routes and then starts two threads: the listener, whose
 * workers answer requests, and the watcher, which refreshes the API's state and wakes the event
 * streams through m_Wake when the revision moves. Every request first passes the pre-routing
 * checks. Stop sets m_bStopping, wakes whoever waits and joins both threads; the token, port and
 * allowed hosts are written before the threads start and are only read afterwards.
 */
#include "tuning_server.h"

#include <httplib.h>

#include <cstdint>
#include <cstdio>

#include "os/random_bytes.h"
#include "page_assets.h"

namespace halvo::serve {
namespace {

constexpr size_t kTokenBytes = 32;
constexpr char kHttpScheme[] = "http://";
constexpr size_t kWorkerThreads = 32;  // event streams hold a worker each
constexpr auto kKeepAliveComment = std::chrono::seconds(10);
constexpr auto kStartPoll = std::chrono::milliseconds(1);

// Writes two digits per byte, high half first: 0x3f gives "3f", and the 32 token bytes give 64
// characters.
std::string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0xF]);
  }
  return out;
}

// Compares every character, so that the time taken tells nothing about the token.
bool SameSecret(const std::string& given, const std::string& token) {
  if (given.size() != token.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    // A differing bit stays set in the sum of ORs, so the result is zero only if all characters
    // match.
    difference |= static_cast<unsigned char>(given[i] ^ token[i]);
  }
  return difference == 0;
}

void Send(httplib::Response& res, const ApiAnswer& answer) {
  res.status = answer.status;
  res.set_content(answer.body, answer.contentType.c_str());
}

void Refuse(httplib::Response& res, int status, const std::string& message) {
  Send(res, ErrorAnswer(status, message));
}

// With start position 0, rfind tries the beginning only and does not search the rest of the text.
bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The data must stay on one line, as a line break would end the field. dump without indentation
// writes none and escapes those inside strings; the blank line ends the event.
std::string EventText(const char* name, const nlohmann::json& data) {
  return std::string("event: ") + name +
         "\ndata: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

TuningServer::TuningServer(TuningApi& api, LiveSession& session, ServerOptions options)
    : m_Api(api),
      m_Session(session),
      m_Options(std::move(options)),
      m_Http(std::make_unique<httplib::Server>()) {}

TuningServer::~TuningServer() {
  Stop();
}

// An IPv6 address needs brackets to keep its colons apart from the port: "::1" with port 8080
// gives "[::1]:8080". The port is known only after Start has bound it.
std::string TuningServer::HostName() const {
  const bool ipv6 = m_Options.bind.find(':') != std::string::npos;
  return (ipv6 ? "[" + m_Options.bind + "]" : m_Options.bind) + ":" + std::to_string(m_nPort);
}

std::string TuningServer::PageUrl() const {
  return kHttpScheme + HostName() + "/?token=" + m_sToken;
}

bool TuningServer::HostAllowed(const std::string& host) const {
  for (const std::string& allowed : m_AllowedHosts) {
    if (host == allowed) return true;
  }
  return false;
}

bool TuningServer::Start(std::string* error) {
  uint8_t secret[kTokenBytes];
  if (!os::RandomBytes(secret, sizeof secret)) {
    *error = "the system's random source failed; no token for the page";
    return false;
  }
  m_sToken = Hex(secret, sizeof secret);
  // Must be set before listening starts, when the library calls it and takes ownership of the
  // pool.
  m_Http->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  m_Http->set_payload_max_length(kMaxBodyBytes);
  // Both ways of binding end in a port number or -1, so a single test below covers either failure.
  m_nPort = m_Options.port == 0
                ? m_Http->bind_to_any_port(m_Options.bind)
                : (m_Http->bind_to_port(m_Options.bind, m_Options.port) ? m_Options.port : -1);
  if (m_nPort <= 0) {
    *error = "cannot listen on " + m_Options.bind + ":" + std::to_string(m_Options.port) +
             " (address in use or not this machine's?)";
    return false;
  }
  // Has to follow the bind, since HostName includes the port actually obtained. HostAllowed
  // compares whole strings, so the port must match as well.
  m_AllowedHosts = {HostName()};
  if (m_Options.bind == kLoopbackAddress) {
    m_AllowedHosts.push_back("localhost:" + std::to_string(m_nPort));
  }
  Routes();
  m_bStarted = true;
  m_Listener = std::thread([this] {
    m_Http->listen_after_bind();
    // Also ends the wait in Start if listening fails at once and is_running() never becomes true.
    m_bListenerEnded = true;
  });
  // The listener's stop() only ends a loop that has begun: a Stop() right after Start() must find
  // it running.
  while (!m_Http->is_running() && !m_bListenerEnded) std::this_thread::sleep_for(kStartPoll);
  m_Watcher = std::thread([this] { Watch(); });
  return true;
}

void TuningServer::Stop() {
  // Makes a second call, such as the destructor's after an explicit Stop, return at once; the same
  // holds when Start failed before any thread existed.
  if (!m_bStarted) return;
  m_bStarted = false;
  {
    // Setting the flag under the mutex keeps a thread from testing it, missing the notification
    // and then sleeping on until its timeout.
    const std::lock_guard<std::mutex> hold(m_WakeMutex);
    m_bStopping = true;
  }
  // The streams must be woken before the join below: the listener finishes only when its workers
  // do, and a stream may otherwise wait up to kKeepAliveComment.
  m_Wake.notify_all();
  m_Http->stop();
  if (m_Listener.joinable()) m_Listener.join();
  if (m_Watcher.joinable()) m_Watcher.join();
}

// Runs on the watcher thread. Since lastReconnect starts at the current time, the first retry
// comes one full reconnectInterval after the start, and later ones at least that far apart.
void TuningServer::Watch() {
  auto lastReconnect = std::chrono::steady_clock::now();
  // Requests refresh the state too (after their changes): the streams are woken for any new
  // revision, whoever saw it first.
  uint64_t announced = m_Api.Watched().revision;
  while (!m_bStopping) {
    const auto now = std::chrono::steady_clock::now();
    if (!m_Session.Status().connected && now - lastReconnect >= m_Options.reconnectInterval) {
      lastReconnect = now;
      m_Session.Reconnect();
    }
    m_Api.Refresh();
    const uint64_t revision = m_Api.Watched().revision;
    if (revision != announced) {
      announced = revision;
      m_Wake.notify_all();
    }
    std::unique_lock<std::mutex> hold(m_WakeMutex);
    // The condition tests only for the stop, so the wake-ups meant for the streams do not shorten
    // the poll interval, while Stop ends it at once.
    m_Wake.wait_for(hold, m_Options.pollInterval, [this] { return m_bStopping.load(); });
  }
}

void TuningServer::Routes() {
  httplib::Server& http = *m_Http;
  // Runs before any route. Handled ends the request with the answer already set; Unhandled lets it
  // go on to the routes below.
  http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Content-Type-Options", "nosniff");
    if (!HostAllowed(req.get_header_value("Host"))) {
      Refuse(res, 403, "the Host header must name " + HostName());
      return httplib::Server::HandlerResponse::Handled;
    }
    // The page's own files need only the Host check, because the browser loads scripts and styles
    // without the token.
    if (!StartsWith(req.path, "/api/")) return httplib::Server::HandlerResponse::Unhandled;
    // The query form is needed for the event stream, as a browser's EventSource cannot set
    // headers. If both are given, the query counts.
    const std::string token =
        req.has_param("token") ? req.get_param_value("token") : req.get_header_value(kTokenHeader);
    if (!SameSecret(token, m_sToken)) {
      Refuse(res, 403, "missing or wrong token: open the address halvofx serve printed");
      return httplib::Server::HandlerResponse::Handled;
    }
    const std::string origin = req.get_header_value("Origin");
    const bool sameOrigin =
        StartsWith(origin, kHttpScheme) && HostAllowed(origin.substr(sizeof kHttpScheme - 1));
    if (req.method != "GET" && req.method != "HEAD" && !sameOrigin) {
      Refuse(res, 403, std::string("a change needs the Origin ") + kHttpScheme + HostName());
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // The library calls this for the refusals made above as well; their own message must stay.
    if (!res.body.empty()) return;
    if (res.status == 413) {
      Refuse(res, 413, "the body is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    } else if (res.status == 404) {
      Refuse(res, 404, "no such page or route");
    } else {
      Refuse(res, res.status, "the request was refused");
    }
  });
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        Refuse(res, 500, "the server failed on this request");
      });

  http.Get("/api/metadata", [this](const httplib::Request&, httplib::Response& res) {
    Send(res, m_Api.Metadata());
  });
  http.Get("/api/state",
           [this](const httplib::Request&, httplib::Response& res) { Send(res, m_Api.State()); });
  http.Get("/api/status",
           [this](const httplib::Request&, httplib::Response& res) { Send(res, m_Api.Status()); });
  http.Post("/api/changes", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, m_Api.Changes(req.body));
  });
  http.Get("/api/response", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, m_Api.Response(req.get_param_value("target"), req.get_param_value("channel"),
                             req.get_param_value("points")));
  });
  http.Post("/api/preset", [this](const httplib::Request& req, httplib::Response& res) {
    Send(res, m_Api.PresetIn(req.body));
  });
  http.Get("/api/preset", [this](const httplib::Request&, httplib::Response& res) {
    Send(res, m_Api.PresetOut());
    // Only a real preset is offered as a download; an error answer stays plain JSON.
    if (res.status == 200) {
      res.set_header("Content-Disposition", "attachment; filename=\"tuning.preset\"");
    }
  });
  http.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
    // What this stream has sent so far, so that every wake-up sends what changed since.
    auto seen = std::make_shared<WatchedState>();
    // The provider is called again for each piece of the stream, so its state lives behind shared
    // pointers that every call, and every copy of the lambda, shares.
    auto first = std::make_shared<bool>(true);
    res.set_chunked_content_provider(
        "text/event-stream", [this, seen, first](size_t, httplib::DataSink& sink) {
          std::unique_lock<std::mutex> hold(m_WakeMutex);
          // The first call does not wait, so a newly opened page gets the whole state immediately.
          if (!*first) {
            // The condition takes the API's watch lock while m_WakeMutex is held, so no code may
            // take m_WakeMutex while holding that lock.
            m_Wake.wait_for(hold, kKeepAliveComment, [&] {
              return m_bStopping.load() || m_Api.Watched().revision != seen->revision;
            });
          }
          // Released before writing, so that a slow client holds up neither the other streams nor
          // the watcher nor Stop.
          hold.unlock();
          if (m_bStopping) {
            sink.done();
            return false;
          }
          const WatchedState now = m_Api.Watched();
          if (!*first && now.revision == seen->revision) {
            // A line that starts with a colon is a comment, which event stream clients ignore.
            // Writing it also lets a closed connection show itself while nothing changes.
            return sink.write(": still here\n\n", 14);
          }
          nlohmann::json data = {
              {"revision", now.revision}, {"status", now.status}, {"available", now.available}};
          std::vector<bool> changed(now.values.size(), true);
          // Values are compared only when both lists have the same length: 1, 2, 3 followed by 1,
          // 5, 3 flags just the second. After a session was lost and came back the lengths differ,
          // so all values are sent again.
          if (!*first && seen->values.size() == now.values.size()) {
            for (size_t i = 0; i < now.values.size(); ++i) {
              changed[i] = !(now.values[i] == seen->values[i]);
            }
          }
          data["values"] = m_Api.Parameters().ValuesJson(now.values, &changed);
          data["full"] = *first;
          *first = false;
          *seen = now;
          const std::string text = EventText("state", data);
          return sink.write(text.data(), text.size());
        });
  });
  // Matches every path, so it must be registered after the API's GET routes, which are tried in
  // order. An unknown /api/ path ends up here too.
  http.Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
    const PageAsset* asset = FindPageAsset(req.path == "/" ? "/index.html" : req.path);
    if (asset == nullptr) {
      Refuse(res, 404, "no such page or route");
      return;
    }
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; "
                   "script-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    res.set_content(reinterpret_cast<const char*>(asset->data), asset->size, asset->contentType);
  });
}

}  // namespace halvo::serve
