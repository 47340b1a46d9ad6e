// The JSON API of the tuning page, free of HTTP: each route is a call that takes the request's
// parameters or body and gives the answer's status and body (docs/tuning-page.md). The server
// (tuning_server.h) adds the transport and the access rules.
//
// Every change goes through the session's HalvoFX_SetParameter. A request is checked whole before
// its first change: a malformed body, an unknown name or a value that is no finite number answers
// 400 and changes nothing.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "live_session.h"

namespace halvo::serve {

struct ApiAnswer {
  int status = 200;
  std::string body;
  std::string contentType = "application/json";
};

// The state as last seen, with a revision that grows with every change seen.
struct WatchedState {
  uint64_t revision = 0;
  bool available = false;  // false while no session state can be read
  std::vector<double> values;
  nlohmann::json status;
};

class TuningApi {
 public:
  TuningApi(const Catalogue& catalogue, LiveSession& session);

  [[nodiscard]] const Catalogue& Parameters() const { return m_Catalogue; }

  ApiAnswer Metadata() const;
  ApiAnswer State();
  ApiAnswer Changes(const std::string& body);
  ApiAnswer Response(const std::string& target, const std::string& channel,
                     const std::string& points);
  ApiAnswer PresetIn(const std::string& body);
  ApiAnswer PresetOut();
  ApiAnswer Status();

  // Reads the live state and the status again; true when either differs from what was seen.
  bool Refresh();
  [[nodiscard]] WatchedState Watched();

 private:
  struct Change {
    const CatalogueEntry* entry;
    double value;
  };
  struct Checked {
    std::vector<Change> changes;
    std::string error;  // when the request is refused
  };

  Checked CheckChanges(const nlohmann::json& list) const;
  nlohmann::json Apply(const std::vector<Change>& changes);
  nlohmann::json StatusJson();

  const Catalogue& m_Catalogue;
  LiveSession& m_Session;
  std::mutex m_ChangeMutex;  // one request's changes at a time, in order
  std::mutex m_WatchMutex;
  WatchedState m_Watched;
  nlohmann::json m_SeenStatus;  // the status last seen, without its revision
};

// An answer {"error": message} with the given status.
[[nodiscard]] ApiAnswer ErrorAnswer(int status, const std::string& message);

}  // namespace halvo::serve
