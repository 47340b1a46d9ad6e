/*
 * Turns the tuning page's requests into reads and changes of the live session and answers them as
 * JSON, or as plain text for an exported preset. Changes and PresetIn both reduce their input to a
 * list of checked Change items, reconnect the session and hand the list to Apply, which sends it
 * in order under m_ChangeMutex. Refresh compares a new snapshot with m_Watched and raises the
 * revision when something differs; callers then read a copy through Watched. Requests and the
 * server's watcher run on different threads, so the state last seen is touched only under
 * m_WatchMutex.
 */
#include "tuning_api.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/parameter_readback.h"
#include "preset_file.h"
#include "profile_import/profile_import.h"
#include "response/biquad_response.h"
#include "response/chain_sections.h"
#include "response/response_curves.h"

namespace halvo::serve {
namespace {

constexpr int kDefaultPoints = 256;
constexpr int kMinPoints = 16;
constexpr int kMaxPoints = 2048;
constexpr double kPlotFromHz = 10.0;
constexpr double kPlotToHz = 24000.0;
constexpr size_t kMaxChangesPerRequest = 4096;
// Values read back that were decoded from words may differ from the value given in the last
// places; such a difference is no limit.
constexpr double kSameValueTolerance = 1e-9;

constexpr char kNotConnected[] = "not connected: the control library has no session open";

// The replace handler turns invalid UTF-8, which an error message can carry over from the request,
// into U+FFFD; with the default handler dump would throw.
ApiAnswer JsonAnswer(const nlohmann::json& body, int status = 200) {
  return {status, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
          "application/json"};
}

std::optional<nlohmann::json> ParseBody(const std::string& body, std::string* error) {
  // The false turns exceptions off: bad text comes back as a discarded value, which the next line
  // tests.
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) {
    *error = "the body is no valid JSON";
    return std::nullopt;
  }
  // Callers look members up by key, and value() throws a type error on an array or a number.
  if (!parsed.is_object()) {
    *error = "the body must be a JSON object";
    return std::nullopt;
  }
  return parsed;
}

// The tolerance is absolute while b is at most 1 in size and relative to b above that: 1e-9 for b
// = 0.5, but 1e-6 for b = 1000. A NaN on either side gives false.
bool SameValue(double a, double b) {
  return std::fabs(a - b) <= kSameValueTolerance * std::max(1.0, std::fabs(b));
}

// Curves rounded to a thousandth of a dB (or degree): finer than any plot, and a third the size.
nlohmann::json Rounded(const std::vector<double>& values) {
  nlohmann::json out = nlohmann::json::array();
  // For example -3.01234 becomes -3012.34, rounds to -3012 and is written as -3.012.
  for (double v : values) out.push_back(NumberJson(std::round(v * 1000.0) / 1000.0));
  return out;
}

nlohmann::json CurvesJson(const response::Curve& total, const std::vector<response::Curve>& bands) {
  nlohmann::json list = nlohmann::json::array();
  for (const response::Curve& band : bands) list.push_back(Rounded(band.db));
  return {{"total", Rounded(total.db)}, {"phase", Rounded(total.phase)}, {"bands", list}};
}

// freq and q are written as null where the section holds kNoValue, so that the marker never
// reaches the page as if it were a number.
nlohmann::json SectionJson(const response::Section& s) {
  return {{"name", s.name},
          {"band", s.band},
          {"kind", response::SectionKindName(s.kind)},
          {"freq", s.freq == response::kNoValue ? nlohmann::json() : NumberJson(s.freq)},
          {"gain", NumberJson(s.gain)},
          {"q", s.q == response::kNoValue ? nlohmann::json() : NumberJson(s.q)},
          {"active", s.active},
          {"enabled", s.enabled},
          {"shiftMismatch", s.shiftMismatch}};
}

// Accepts plain decimal digits only: "512" gives 512, while "+512", "5e2" and "12" (below
// kMinPoints) give nullopt. An empty text, which is also what a missing query parameter gives,
// means the default.
std::optional<int> ParsePoints(const std::string& text) {
  if (text.empty()) return kDefaultPoints;
  // Five digits reach 99999 at most, so the sum below cannot overflow an int; the range check
  // comes after it.
  if (text.size() > 5) return std::nullopt;
  int points = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    points = points * 10 + (c - '0');
  }
  if (points < kMinPoints || points > kMaxPoints) return std::nullopt;
  return points;
}

}  // namespace

ApiAnswer ErrorAnswer(int status, const std::string& message) {
  return JsonAnswer({{"error", message}}, status);
}

TuningApi::TuningApi(const Catalogue& catalogue, LiveSession& session)
    : m_Catalogue(catalogue), m_Session(session) {
  // Fills m_Watched before any caller can ask for it. m_SeenStatus is still null here and differs
  // from the status object, so this first call always sets revision 1, even without a session.
  Refresh();
}

ApiAnswer TuningApi::Metadata() const {
  return JsonAnswer(m_Catalogue.Metadata());
}

ApiAnswer TuningApi::State() {
  Refresh();
  // One copy supplies both the revision and the values, so the two belong together even when
  // another thread refreshes in between.
  const WatchedState watched = Watched();
  if (!watched.available) return ErrorAnswer(503, kNotConnected);
  return JsonAnswer(
      {{"revision", watched.revision}, {"values", m_Catalogue.ValuesJson(watched.values)}});
}

// Stops at the first fault and touches nothing in the session, so the caller can refuse the whole
// request. A non-empty error marks the refusal; changes may then hold the items checked before the
// fault and must not be used.
TuningApi::Checked TuningApi::CheckChanges(const nlohmann::json& list) const {
  Checked checked;
  if (!list.is_array() || list.empty()) {
    checked.error = "\"changes\" must be a non-empty array of {\"name\" or \"id\", \"value\"}";
    return checked;
  }
  if (list.size() > kMaxChangesPerRequest) {
    checked.error =
        "more than " + std::to_string(kMaxChangesPerRequest) + " changes in one request";
    return checked;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const nlohmann::json& item = list[i];
    // Items are counted from 1 in messages: list[0] is "change 1".
    const std::string where = "change " + std::to_string(i + 1) + ": ";
    const CatalogueEntry* entry = nullptr;
    if (!item.is_object()) {
      checked.error = where + "must be an object";
    } else if (item.contains("name") && item["name"].is_string()) {
      const std::string name = item["name"].get<std::string>();
      entry = m_Catalogue.FindByName(name);
      if (entry == nullptr) checked.error = where + "unknown parameter \"" + name + "\"";
    } else if (item.contains("id") && item["id"].is_number_unsigned()) {
      const uint64_t id = item["id"].get<uint64_t>();
      // An identifier beyond 32 bits is refused before the cast, which would otherwise wrap it
      // onto another parameter: 4294967297 would become 1.
      entry = id <= UINT32_MAX ? m_Catalogue.FindById(static_cast<uint32_t>(id)) : nullptr;
      if (entry == nullptr)
        checked.error = where + "unknown parameter identifier " + std::to_string(id);
    } else {
      checked.error = where + "needs a \"name\" (text) or an \"id\" (whole number)";
    }
    // Each branch above either sets the error or leaves entry non-null, so entry can be used from
    // here on.
    if (!checked.error.empty()) return checked;
    if (!item.contains("value") || !item["value"].is_number() ||
        !std::isfinite(item["value"].get<double>())) {
      checked.error = where + "the value of " + entry->name + " must be a finite number";
      return checked;
    }
    checked.changes.push_back({entry, item["value"].get<double>()});
  }
  return checked;
}

// Sends the changes one by one and reads each back before the next, so every result shows the
// state right after its own change. A parameter named twice is set twice and the later value
// stands. The list must come from a checked request, since entry is used without a test.
nlohmann::json TuningApi::Apply(const std::vector<Change>& changes) {
  const std::lock_guard<std::mutex> hold(m_ChangeMutex);
  nlohmann::json results = nlohmann::json::array();
  for (const Change& change : changes) {
    const bool sendsBlock = change.entry->info->blockId != orvasonic::kNoBlockId;
    const bool taken = m_Session.SetParameter(change.entry->info->id, change.value, sendsBlock);
    nlohmann::json result = {{"name", change.entry->name},
                             {"id", change.entry->info->id},
                             {"requested", change.value},
                             {"taken", taken},
                             {"block", sendsBlock}};
    const std::optional<orvasonic::EngineSection> state = m_Session.Snapshot();
    if (state) {
      // The value read back shows what the engine made of the request. If 20 was asked and 12 is
      // read, applied is 12 and limited is true; if 0.1 comes back as 0.1000000000001, the
      // difference is within the tolerance, so applied stays 0.1 and limited is false. A parameter
      // that cannot be read back repeats the requested value.
      const std::optional<orvasonic::ReadBackValue> read =
          orvasonic::ReadParameter(state->params, state->coefs, change.entry->info->id);
      const double applied =
          read && !SameValue(read->value, change.value) ? read->value : change.value;
      result["applied"] = NumberJson(applied);
      result["limited"] = read && !SameValue(read->value, change.value);
    } else {
      // Without a snapshot nothing is known about the outcome, so applied is null; the remaining
      // changes are still attempted and reported.
      result["applied"] = nullptr;
      result["limited"] = false;
    }
    results.push_back(std::move(result));
  }
  // Publishes the new state before the request is answered, so the revision that Changes returns
  // already covers these changes. m_WatchMutex is taken inside m_ChangeMutex here; code that took
  // them the other way round could deadlock.
  Refresh();
  return results;
}

ApiAnswer TuningApi::Changes(const std::string& body) {
  std::string error;
  const std::optional<nlohmann::json> parsed = ParseBody(body, &error);
  if (!parsed) return ErrorAnswer(400, error);
  // A missing "changes" becomes null, which CheckChanges refuses as not being an array.
  const Checked checked = CheckChanges(parsed->value("changes", nlohmann::json()));
  if (!checked.error.empty()) return ErrorAnswer(400, checked.error);
  // Comes after the checks, so a malformed request gets its 400 whether or not a session is open.
  if (!m_Session.Reconnect()) return ErrorAnswer(503, kNotConnected);
  const nlohmann::json results = Apply(checked.changes);
  return JsonAnswer({{"results", results}, {"revision", Watched().revision}});
}

ApiAnswer TuningApi::Response(const std::string& target, const std::string& channel,
                              const std::string& points) {
  const std::optional<response::Target> parsedTarget = response::ParseTarget(target);
  if (!parsedTarget) {
    return ErrorAnswer(400, "unknown target \"" + target +
                                "\" (eq1, eq2, eq3, bass, treble, crossover, widener, chain)");
  }
  const std::optional<response::Channel> parsedChannel =
      response::ParseChannel(channel.empty() ? "left" : channel);
  if (!parsedChannel) return ErrorAnswer(400, "unknown channel \"" + channel + "\" (left, right)");
  const std::optional<int> count = ParsePoints(points);
  if (!count) {
    return ErrorAnswer(400, "points must be a whole number from " + std::to_string(kMinPoints) +
                                " to " + std::to_string(kMaxPoints));
  }
  // The sections, the curves and the largest difference are all worked out from this one snapshot,
  // so they agree with each other even if a parameter changes meanwhile.
  const std::optional<orvasonic::EngineSection> state = m_Session.Snapshot();
  if (!state) return ErrorAnswer(503, kNotConnected);
  const std::vector<response::Section> sections =
      response::SectionsOf(state->params, state->coefs, *parsedTarget, *parsedChannel);
  // The grid has count points from kPlotFromHz to kPlotToHz; both the ideal and the quantised
  // curves are evaluated on it, so one freq array serves them all.
  const std::vector<double> grid = response::LogGrid(kPlotFromHz, kPlotToHz, *count);
  const response::Response r = response::ResponseOf(sections, kEngineSampleRate, grid);
  nlohmann::json list = nlohmann::json::array();
  for (const response::Section& s : sections) list.push_back(SectionJson(s));
  return JsonAnswer({{"target", response::TargetName(*parsedTarget)},
                     {"channel", response::ChannelName(*parsedChannel)},
                     {"fs", r.fs},
                     {"freq", Rounded(r.freq)},
                     {"ideal", CurvesJson(r.idealTotal, r.idealBands)},
                     {"quantised", CurvesJson(r.quantisedTotal, r.quantisedBands)},
                     {"sections", list},
                     {"largest", {{"db", r.largest.db}, {"freq", r.largest.freq}}}});
}

// Both formats end in the same list of changes, built completely before the first is sent, so a
// refused text leaves the session as it was. With "apply" false the answer describes the text
// without changing anything.
ApiAnswer TuningApi::PresetIn(const std::string& body) {
  std::string error;
  const std::optional<nlohmann::json> parsed = ParseBody(body, &error);
  if (!parsed) return ErrorAnswer(400, error);
  const nlohmann::json& request = *parsed;
  if (!request.contains("text") || !request["text"].is_string()) {
    return ErrorAnswer(400, "\"text\" must hold the preset or the parametric text");
  }
  const std::string text = request["text"].get<std::string>();
  const std::string format = request.value("format", std::string("preset"));
  const std::string source = request.value("source", std::string("preset"));
  const bool apply = request.value("apply", true);
  std::vector<Change> changes;
  nlohmann::json answer = nlohmann::json::object();
  if (format == "preset") {
    const std::string section = request.value("section", std::string());
    const shell::PresetParse preset = shell::ParsePreset(text, section, m_Catalogue.RenderSet());
    if (!preset.ok) return ErrorAnswer(400, shell::DescribeFault(source, preset.fault));
    for (const shell::PresetChange& change : preset.changes) {
      const CatalogueEntry* entry = m_Catalogue.FindById(change.id);
      // One unknown identifier refuses the whole preset, and the message names its line in the
      // text.
      if (entry == nullptr) {
        return ErrorAnswer(
            400, shell::DescribeFault(
                     source, {change.line, std::string(change.name) + " is not a parameter the "
                                                                      "engine acts on"}));
      }
      changes.push_back({entry, change.value});
    }
  } else if (format == "parametric") {
    profile_import::ImportOptions options;
    options.equaliser = request.value("equaliser", 1);
    options.source = source;
    if (options.equaliser < 1 || options.equaliser > 3) {
      return ErrorAnswer(400, "\"equaliser\" must be 1, 2 or 3");
    }
    const profile_import::ImportResult imported = profile_import::ImportProfile(text, options);
    nlohmann::json report = nlohmann::json::array();
    // Collected before the result is tested, so that a refused import also returns its messages.
    for (const profile_import::Message& m : imported.messages) {
      report.push_back(profile_import::DescribeMessage(m));
    }
    if (!imported.ok) return JsonAnswer({{"error", imported.fault}, {"report", report}}, 400);
    nlohmann::json bands = nlohmann::json::array();
    for (const profile_import::BandMapping& b : imported.bands) {
      bands.push_back(
          {{"band", b.band},
           {"line", b.line},
           {"type", profile_import::FilterTypeName(b.type)},
           {"active", b.active},
           {"wanted", {{"freq", b.wanted.freq}, {"gain", b.wanted.gain}, {"q", b.wanted.q}}},
           {"written", {{"freq", b.written.freq}, {"gain", b.written.gain}, {"q", b.written.q}}},
           {"outsideLimits", b.outsideLimits},
           {"fitted", b.fitted},
           {"errorDb", b.writtenError.db}});
    }
    answer["report"] = report;
    answer["bands"] = bands;
    answer["presetText"] = imported.presetText;
    answer["largestDifference"] = {{"db", imported.final.db}, {"freq", imported.final.freq}};
    for (const profile_import::PresetChange& change : imported.changes) {
      const CatalogueEntry* entry = m_Catalogue.FindById(change.id);
      // Unlike in the preset branch, a change the catalogue does not know is left out, and the
      // count below does not include it.
      if (entry != nullptr) changes.push_back({entry, change.value});
    }
  } else {
    return ErrorAnswer(400, "unknown format \"" + format + "\" (preset, parametric)");
  }
  // Counts the changes found in the text, applied or not; "results" appears only when they were
  // sent.
  answer["changes"] = changes.size();
  // A text without changes, or one that is only examined, needs no open session.
  if (apply && !changes.empty()) {
    if (!m_Session.Reconnect()) return ErrorAnswer(503, kNotConnected);
    answer["results"] = Apply(changes);
  }
  return JsonAnswer(answer);
}

ApiAnswer TuningApi::PresetOut() {
  Refresh();
  const WatchedState watched = Watched();
  if (!watched.available) return ErrorAnswer(503, kNotConnected);
  return {200, m_Catalogue.PresetText(watched.values), "text/plain; charset=utf-8"};
}

ApiAnswer TuningApi::Status() {
  Refresh();
  return JsonAnswer(Watched().status);
}

// Holds no revision, because Refresh compares this object with the previous one; a revision inside
// would differ each time.
nlohmann::json TuningApi::StatusJson() {
  const SessionStatus status = m_Session.Status();
  return {{"connected", status.connected},
          {"module", status.moduleId},
          {"lastError", status.lastError},
          {"changesSent", status.changesSent}};
}

// Reads the session before taking m_WatchMutex, so that a slow read does not block callers of
// Watched. The revision grows by one per call that finds a difference, however many values differ:
// at revision 7, three new values give 8, and a second call with the same state leaves it at 8.
bool TuningApi::Refresh() {
  const std::optional<orvasonic::EngineSection> state = m_Session.Snapshot();
  std::vector<double> values = state ? m_Catalogue.ValuesOf(*state) : std::vector<double>();
  nlohmann::json status = StatusJson();
  const std::lock_guard<std::mutex> hold(m_WatchMutex);
  // The comparison takes both ends of both lists, so lists of different length count as changed
  // and are not read past their end. Two NaNs count as equal; with == alone a single NaN value
  // would raise the revision at every poll.
  const bool changed =
      state.has_value() != m_Watched.available ||
      !std::equal(values.begin(), values.end(), m_Watched.values.begin(), m_Watched.values.end(),
                  [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }) ||
      status != m_SeenStatus;
  if (changed) {
    ++m_Watched.revision;
    m_Watched.available = state.has_value();
    m_Watched.values = std::move(values);
    // Copied before the move below empties status; only the published copy gets the revision.
    m_SeenStatus = status;
    m_Watched.status = std::move(status);
    m_Watched.status["revision"] = m_Watched.revision;
  }
  return changed;
}

// Returns a copy, so the caller can go on reading it after the lock is released.
WatchedState TuningApi::Watched() {
  const std::lock_guard<std::mutex> hold(m_WatchMutex);
  return m_Watched;
}

}  // namespace halvo::serve
