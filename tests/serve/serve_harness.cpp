/*
 * Runs a tuning server inside the test process and talks to it over real HTTP connections on the
 * loopback address. The constructor builds library, session, API and server in that order, each
 * resting on the one before. Get and Post turn a Manners into path and headers, so that a test
 * breaks one rule and keeps the others. EventReader holds a stream open on its own thread, which
 * fills a map of latest values under a mutex while the test thread waits on it.
 */
#include "serve_harness.h"

#include <httplib.h>

#include <cmath>

namespace halvo::serve::testing {

// The header only declares this type, which keeps httplib.h out of it; it must be complete here,
// where EventReader's destructor deletes it.
struct ClientHolder {
  httplib::Client client;
};

namespace {

constexpr double kTolerance = 1e-9;

httplib::Headers HeadersFor(const ServerHarness& server, const Manners& manners, bool write) {
  httplib::Headers headers;
  if (manners.token && manners.tokenInHeader) {
    headers.emplace(kTokenHeader,
                    manners.wrongToken.empty() ? server.Server().Token() : manners.wrongToken);
  }
  if (!manners.host.empty()) headers.emplace("Host", manners.host);
  // Only writes carry an Origin. An unset one becomes the server's own, an empty one leaves the
  // header out.
  if (write) {
    const std::string origin = manners.origin.value_or(server.Origin());
    if (!origin.empty()) headers.emplace("Origin", origin);
  }
  return headers;
}

std::string PathFor(const ServerHarness& server, const std::string& path, const Manners& manners) {
  if (!manners.token || manners.tokenInHeader) return path;
  // A path that already has a query, such as /api/response?target=eq1, is continued with '&'.
  const char joint = path.find('?') == std::string::npos ? '?' : '&';
  return path + joint +
         "token=" + (manners.wrongToken.empty() ? server.Server().Token() : manners.wrongToken);
}

Reply ReplyOf(const httplib::Result& result) {
  Reply reply;
  // Without an answer the status stays 0, which equals no HTTP status.
  if (!result) return reply;
  reply.status = result->status;
  reply.body = result->body;
  reply.contentType = result->get_header_value("Content-Type");
  return reply;
}

std::string DefaultLibrary() {
  return HALVO_SERVE_TEST_LIBRARY;
}

}  // namespace

nlohmann::json Reply::Json() const {
  return nlohmann::json::parse(body, nullptr, false);
}

ServerHarness::ServerHarness() : m_Library(DefaultLibrary()) {
  // After this early return the server pointer stays null, so callers must check Started() first.
  if (!m_Library.IsLoaded()) {
    m_sError = m_Library.Error();
    return;
  }
  m_Session = std::make_unique<LiveSession>(
      LibraryFunctions{m_Library.Initialize, m_Library.Uninitialize, m_Library.IsConnectionActive,
                       m_Library.SetParameter});
  m_Api = std::make_unique<TuningApi>(m_Catalogue, *m_Session);
  ServerOptions options;
  options.pollInterval = std::chrono::milliseconds(100);
  m_Server = std::make_unique<TuningServer>(*m_Api, *m_Session, options);
  m_bStarted = m_Server->Start(&m_sError);
}

ServerHarness::~ServerHarness() {
  // Stops serving while the API and the session it refers to are still alive.
  if (m_Server) m_Server->Stop();
}

std::string ServerHarness::Origin() const {
  return "http://127.0.0.1:" + std::to_string(Port());
}

Reply ServerHarness::Get(const std::string& path, const Manners& manners) const {
  httplib::Client client(kLoopbackAddress, Port());
  return ReplyOf(client.Get(PathFor(*this, path, manners), HeadersFor(*this, manners, false)));
}

Reply ServerHarness::Post(const std::string& path, const std::string& body,
                          const Manners& manners) const {
  httplib::Client client(kLoopbackAddress, Port());
  return ReplyOf(client.Post(PathFor(*this, path, manners), HeadersFor(*this, manners, true), body,
                             "application/json"));
}

double ServerHarness::Value(const std::string& name) const {
  const nlohmann::json state = Get("/api/state").Json();
  if (!state.is_object() || !state.contains("values") || !state["values"].contains(name) ||
      !state["values"][name].is_number()) {
    // NaN equals nothing, so a missing value fails any equality check.
    return std::nan("");
  }
  return state["values"][name].get<double>();
}

EventReader::EventReader(const ServerHarness& server)
    : m_sPath("/api/events?token=" + server.Server().Token()),
      m_Client(new ClientHolder{httplib::Client(kLoopbackAddress, server.Port())}) {
  m_Thread = std::thread([this] {
    m_Client->client.Get(m_sPath, [this](const char* data, size_t size) {
      Take(std::string(data, size));
      // Returning false ends the request, but this runs only when data arrives.
      return !m_bStop.load();
    });
  });
}

EventReader::~EventReader() {
  m_bStop = true;
  // Breaks off a read that is waiting for data; otherwise join() could block on a silent stream.
  m_Client->client.stop();
  m_Thread.join();
}

void EventReader::Take(const std::string& text) {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  m_sBuffer += text;
  size_t end = 0;
  // A chunk may end inside an event or hold several. Complete events end with an empty line; the
  // rest stays buffered for the next chunk.
  while ((end = m_sBuffer.find("\n\n")) != std::string::npos) {
    const std::string event = m_sBuffer.substr(0, end);
    m_sBuffer.erase(0, end + 2);
    const size_t data = event.find("data: ");
    if (data == std::string::npos) continue;
    const nlohmann::json parsed = nlohmann::json::parse(event.substr(data + 6), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("values")) continue;
    for (const auto& [name, value] : parsed["values"].items()) {
      if (value.is_number()) m_Values[name] = value.get<double>();
    }
    ++m_nEvents;
  }
  m_Changed.notify_all();
}

bool EventReader::WaitForValue(const std::string& name, double value,
                               std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> hold(m_Mutex);
  // The condition is tested before waiting, so a value that came earlier counts, unless a newer
  // one has replaced it.
  return m_Changed.wait_for(hold, limit, [&] {
    const auto it = m_Values.find(name);
    return it != m_Values.end() && std::fabs(it->second - value) <= kTolerance;
  });
}

size_t EventReader::EventCount() {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  return m_nEvents;
}

}  // namespace halvo::serve::testing
