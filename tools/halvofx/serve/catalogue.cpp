/*
 * Builds the parameter list of the tuning page and turns engine states into JSON and preset text.
 * The constructor makes one entry per row of the engine's parameter table, through BandEntry for
 * equaliser bands and SingleEntry for the rest, and then adds the render set's name. The position
 * in m_Entries is the shared key: ValuesOf produces values in that order, and ValuesJson and
 * PresetText read them back by it. After construction the methods only read the members.
 */
#include "catalogue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <stdexcept>

#include "engine/parameter_ids.h"
#include "engine/parameter_readback.h"

namespace halvo::serve {
namespace {

namespace p = orvasonic::param;
using orvasonic::ParameterKind;

// Where a single parameter sits on the page and what its control offers where the engine sets no
// limit: ranges a tuning engineer uses, not the engine's (which takes any value).
struct Placement {
  uint32_t id;
  const char* group;
  const char* label;
  // low and high are only a starting range: SingleEntry narrows them where the engine has a
  // tighter limit.
  double low;
  double high;
  double step;
};

// Each parameter of the engine that is not a band parameter needs a row here, or SingleEntry
// throws while the catalogue is built. Rows are found by id, so their order doesn't matter.
constexpr Placement kPlacements[] = {
    {p::kBypassAll, "chain", "Bypass all", 0, 1, 1},
    {p::kMute, "chain", "Mute", 0, 1, 1},
    {p::kInputTrim, "chain", "Input trim", -24, 0, 0.1},
    {p::kOutputTrim, "chain", "Output trim", -24, -0.2, 0.1},
    {p::kBalance, "chain", "Balance", -100, 100, 1},
    {p::kBassActive, "bass", "Bass enhancer", 0, 1, 1},
    {p::kBassEffect, "bass", "Effect", 0, 100, 1},
    {p::kBassFrequency, "bass", "Frequency", 20, 650, 1},
    {p::kOriginalBass, "bass", "Original bass", 0, 1, 1},
    {p::kHighPassActive, "bass", "High-pass", 0, 1, 1},
    {p::kHighPassFrequency, "bass", "High-pass frequency", 20, 650, 1},
    {p::kTrebleActive, "treble", "Treble enhancer", 0, 1, 1},
    {p::kTrebleEffect, "treble", "Effect", 0, 100, 0.1},
    {p::kTrebleFrequency, "treble", "Frequency", 1000, 16000, 10},
    {p::kWidenerActive, "widener", "3D widener", 0, 1, 1},
    {p::kWidenerEffect, "widener", "Effect", 0, 100, 1},
    {p::kWidenerSpan, "widener", "Span", 0, 2, 1},
    {p::kWidenerLowFrequency, "widener", "Low frequency offset", -9, 20, 0.5},
    {p::kCentreActive, "centre", "Centre section", 0, 1, 1},
    {p::kCentreGain, "centre", "Centre gain", 0, 100, 1},
    {p::kSideGain, "centre", "Left/right gain", 0, 100, 1},
    {p::kVolumeActive, "volume", "Volume", 0, 1, 1},
    {p::kVolumeGain, "volume", "Gain", -40, 20, 0.5},
    {p::kVolumeDynamic, "volume", "Dynamic", -80, 0, 1},
    {p::kVolumeLowLevelGain, "volume", "Low-level gain", -20, 20, 0.5},
    {p::kVolumeGate, "volume", "Gate", -96, -20, 1},
    {p::kVolumeHardKnee, "volume", "Hard knee", 0, 1, 1},
    {p::kLevellerActive, "leveller", "Leveller", 0, 1, 1},
    {p::kLevellerTarget, "leveller", "Target", -24, 12, 0.5},
    {p::kLevellerRange, "leveller", "Range", 0, 24, 0.5},
    {p::kLevellerCurve, "leveller", "Weighting curve", 0, 2, 1},
    {p::kEq1Active, "equalisers", "EQ1", 0, 1, 1},
    {p::kEq2Active, "equalisers", "EQ2", 0, 1, 1},
    {p::kEq3Active, "equalisers", "EQ3", 0, 1, 1},
    {p::kDiscreteEqMode, "equalisers", "EQ1 discrete left/right", 0, 1, 1},
};

// The keys must match the group strings in kPlacements. Metadata sends the pairs in this order;
// the band groups "eq1" to "eq3" and "eq1r" are described separately there, under "equalisers".
constexpr const char* kGroupTitles[][2] = {
    {"chain", "Chain"},        {"equalisers", "Equalisers"},
    {"bass", "Bass enhancer"}, {"treble", "Treble enhancer"},
    {"widener", "3D widener"}, {"centre", "Centre"},
    {"volume", "Volume"},      {"leveller", "Leveller"},
};

// Indexed by the decoded equaliser number, which counts from 0: 0 gives "eq1" and 2 gives "eq3".
constexpr const char* kEqualiserGroups[] = {"eq1", "eq2", "eq3"};
// Indexed by the band field number, like kFieldSteps, so both arrays must keep the same order:
// field 2 is "Gain" with a step of 0.1.
constexpr const char* kFieldLabels[] = {"Type", "Frequency", "Gain", "Q", "Active"};
// Control steps of the band fields, in field order.
constexpr double kFieldSteps[] = {1, 1, 0.1, 0.01, 1};
// The band types are designs up to the engine's flags; their control offers the listed choices.
constexpr double kBandTypeHigh = 4;

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The last return covers values outside the enumeration.
const char* KindName(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::kFlag:
      return "flag";
    case ParameterKind::kSelector:
      return "selector";
    case ParameterKind::kFrequency:
      return "frequency";
    case ParameterKind::kGain:
      return "gain";
    case ParameterKind::kQ:
      return "q";
    case ParameterKind::kPercent:
      return "percent";
    case ParameterKind::kNumber:
      return "number";
  }
  return "number";
}

// An absent bound becomes null, which tells the page that the engine sets no limit on that side.
// Resolve is given the page's fixed sample rate.
nlohmann::json BoundJson(const orvasonic::Bound& bound) {
  return bound.present ? NumberJson(bound.Resolve(kEngineSampleRate)) : nlohmann::json();
}

CatalogueEntry BandEntry(const orvasonic::ParameterInfo& info,
                         const orvasonic::BandParameter& band) {
  CatalogueEntry entry;
  entry.info = &info;
  // Right-channel bands form a group of their own, which PresetText later uses to tell them from
  // the left ones.
  entry.group = band.right ? "eq1r" : kEqualiserGroups[band.equaliser];
  // Decoded bands count from 0 and the page's from 1. That leaves 0 free to mean "not a band
  // parameter", which Metadata tests.
  entry.band = band.band + 1;
  entry.field = band.field;
  entry.label = kFieldLabels[band.field];
  entry.step = kFieldSteps[band.field];
  if (info.limits.Any()) {
    entry.low = info.limits.lower.Resolve(kEngineSampleRate);
    entry.high = info.limits.upper.Resolve(kEngineSampleRate);
  } else {
    // Without limits low stays 0, so the band type offers 0 to 4 and another field, such as the
    // Active switch, 0 to 1.
    entry.high = band.field == static_cast<int>(orvasonic::BandField::kType) ? kBandTypeHigh : 1;
  }
  return entry;
}

CatalogueEntry SingleEntry(const orvasonic::ParameterInfo& info) {
  const auto* placement = std::find_if(std::begin(kPlacements), std::end(kPlacements),
                                       [&](const Placement& p) { return p.id == info.id; });
  if (placement == std::end(kPlacements)) {
    // Stops construction, so a parameter added to the engine without a row in kPlacements shows up
    // at once instead of being absent from the page.
    throw std::logic_error("a parameter of the engine has no place on the page");
  }
  CatalogueEntry entry;
  entry.info = &info;
  entry.group = placement->group;
  entry.label = placement->label;
  // The engine's limits win over the control's range wherever it has them.
  entry.low = info.limits.lower.present ? std::max(placement->low, info.limits.lower.value)
                                        : placement->low;
  // The smaller upper end is kept. Output trim ends at -0.2 on the page: an engine limit of 0
  // would leave that as it is, while one of -6 would lower it to -6.
  entry.high = info.limits.upper.present ? std::min(placement->high, info.limits.upper.value)
                                         : placement->high;
  entry.step = placement->step;
  return entry;
}

// Shortest decimal text that reads back as the same double.
std::string ExactText(double value) {
  // The longest text "%.17g" gives for a double is 24 characters, so 32 bytes hold it with its
  // terminator.
  char text[32];
  // Seventeen significant digits bring back any finite double, so the loop ends with an exact
  // text. 0.1 is done at the first try, as "0.1", while 1.0 / 3 needs 16 digits.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

}  // namespace

// JSON has no NaN or infinity, so those become null. ValuesOf's NaN for an unreadable parameter
// reaches the page this way.
nlohmann::json NumberJson(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json();
}

// The name table must be built before the loop looks names up in it. Entries keep the order of
// kParameterTable and are not sorted here, so that table must be in ascending id order for
// FindById. A failure throws, so no partly filled catalogue comes into being.
Catalogue::Catalogue() : m_RenderSet(halvo::params::kRenderSet) {
  if (!m_RenderSet.Build()) throw std::bad_alloc();
  for (const orvasonic::ParameterInfo& info : orvasonic::kParameterTable) {
    const std::optional<orvasonic::BandParameter> band = orvasonic::DecodeBandParameter(info.id);
    CatalogueEntry entry = band ? BandEntry(info, *band) : SingleEntry(info);
    const halvo::params::ParamEntry* named = m_RenderSet.FindById(info.id);
    if (named == nullptr) throw std::logic_error("a parameter of the engine has no name");
    entry.name = named->narrowName;
    m_Entries.push_back(std::move(entry));
  }
}

// The render set may know names that the engine's table lacks; for those the second lookup, by id,
// gives null.
const CatalogueEntry* Catalogue::FindByName(std::string_view name) const {
  const halvo::params::ParamEntry* named = m_RenderSet.FindByName(name);
  return named != nullptr ? FindById(named->id) : nullptr;
}

// Binary search by id. The pointer refers into m_Entries, which doesn't change after construction,
// so it lasts as long as the catalogue.
const CatalogueEntry* Catalogue::FindById(uint32_t id) const {
  const auto it = std::lower_bound(
      m_Entries.begin(), m_Entries.end(), id,
      [](const CatalogueEntry& entry, uint32_t wanted) { return entry.info->id < wanted; });
  return it != m_Entries.end() && it->info->id == id ? &*it : nullptr;
}

nlohmann::json Catalogue::Metadata() const {
  nlohmann::json parameters = nlohmann::json::array();
  for (const CatalogueEntry& entry : m_Entries) {
    const orvasonic::ParameterInfo& info = *entry.info;
    nlohmann::json choices = nlohmann::json::array();
    for (const orvasonic::Choice& choice : info.choices) {
      choices.push_back({{"value", choice.value}, {"name", choice.name}});
    }
    nlohmann::json item = {
        {"id", info.id},
        {"name", entry.name},
        {"label", entry.label},
        {"group", entry.group},
        {"kind", KindName(info.kind)},
        {"unit", orvasonic::UnitOf(info.kind)},
        {"min", BoundJson(info.limits.lower)},
        {"max", BoundJson(info.limits.upper)},
        {"control", {{"min", entry.low}, {"max", entry.high}, {"step", entry.step}}},
        {"initial", NumberJson(info.initial)},
        {"choices", choices},
        {"note", info.note}};
    // Single parameters have band 0 and field -1. The test leaves both keys out for them and keeps
    // -1 from being used as an index into kFieldLabels.
    if (entry.band > 0) {
      item["band"] = entry.band;
      item["field"] = kFieldLabels[entry.field];
    }
    parameters.push_back(std::move(item));
  }
  nlohmann::json groups = nlohmann::json::array();
  for (const auto& group : kGroupTitles) groups.push_back({{"key", group[0]}, {"title", group[1]}});
  // "eq1" and "eq1r" share the target "eq1" and differ only in the channel, as they are two sides
  // of one equaliser.
  nlohmann::json equalisers = nlohmann::json::array(
      {{{"key", "eq1"}, {"title", "EQ1"}, {"target", "eq1"}, {"channel", "left"}},
       {{"key", "eq1r"}, {"title", "EQ1 right"}, {"target", "eq1"}, {"channel", "right"}},
       {{"key", "eq2"}, {"title", "EQ2"}, {"target", "eq2"}, {"channel", "left"}},
       {{"key", "eq3"}, {"title", "EQ3"}, {"target", "eq3"}, {"channel", "left"}}});
  return {{"sampleRate", kEngineSampleRate},
          {"parameters", std::move(parameters)},
          {"groups", std::move(groups)},
          {"equalisers", std::move(equalisers)}};
}

std::vector<double> Catalogue::ValuesOf(const orvasonic::EngineSection& state) const {
  std::vector<double> values;
  values.reserve(m_Entries.size());
  for (const CatalogueEntry& entry : m_Entries) {
    const std::optional<orvasonic::ReadBackValue> read =
        orvasonic::ReadParameter(state.params, state.coefs, entry.info->id);
    // A parameter that can't be read still takes its place as NaN; skipping it would shift the
    // later values onto the wrong entries.
    values.push_back(read ? read->value : std::nan(""));
  }
  return values;
}

nlohmann::json Catalogue::ValuesJson(const std::vector<double>& values,
                                     const std::vector<bool>* mask) const {
  nlohmann::json out = nlohmann::json::object();
  // Stops at the shorter of the two lists. A given mask is not checked for length and must cover
  // the entries visited.
  for (size_t i = 0; i < m_Entries.size() && i < values.size(); ++i) {
    if (mask == nullptr || (*mask)[i]) out[m_Entries[i].name] = NumberJson(values[i]);
  }
  return out;
}

// Expects one value per entry, in the order ValuesOf gives them. The text depends on its lines
// being applied from top to bottom.
std::string Catalogue::PresetText(const std::vector<double>& values) const {
  // Left band parameters set both channels of EQ1 outside discrete mode and the right ones act
  // only inside it: so the mode goes off first, the left bands follow, then the mode as it is and,
  // when it is on, the right channel's bands.
  const CatalogueEntry* discrete = FindById(orvasonic::param::kDiscreteEqMode);
  // FindById returns a pointer into m_Entries, so its distance from the start is the index of the
  // mode's value.
  const double discreteValue = values[static_cast<size_t>(discrete - m_Entries.data())];
  std::string text = "# The state of the effect chain, saved from the tuning page.\n";
  const auto line = [&](const CatalogueEntry& entry, double value) {
    // A value that is not finite gets no line, so the preset says nothing about that parameter.
    if (std::isfinite(value)) text += entry.name + " = " + ExactText(value) + "\n";
  };
  line(*discrete, 0.0);
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    const CatalogueEntry& entry = m_Entries[i];
    // Comparing addresses is enough to skip the mode, as discrete points into the same vector. It
    // has to be skipped because its final value must come after the left bands.
    if (&entry != discrete && entry.group != "eq1r") line(entry, values[i]);
  }
  line(*discrete, discreteValue);
  // With the mode at 1, the text holds mode 0, the left bands and other parameters, mode 1, then
  // the right bands. With the mode at 0, the right bands are left out, since they would have no
  // effect.
  if (discreteValue != 0.0) {
    for (size_t i = 0; i < m_Entries.size(); ++i) {
      if (m_Entries[i].group == "eq1r") line(m_Entries[i], values[i]);
    }
  }
  return text;
}

}  // namespace halvo::serve
