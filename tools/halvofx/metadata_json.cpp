/*
 * Turns catalogue entries and their limits into JSON. ParameterJson builds a whole entry and leans
 * on LimitsJson for the bounds and WordsJson for the word ranges; doubles that may be infinite or
 * NaN go through NumberJson. The rate passed in is used only to resolve bounds that depend on it.
 */
#include "metadata_json.h"

#include <cmath>

#include "value_text.h"

namespace halvo::halvofx {
namespace {

nlohmann::json BoundJson(const orvasonic::Bound& bound, double fs) {
  return NumberJson(bound.Resolve(fs));
}

nlohmann::json WordsJson(const orvasonic::CoefsWords& words) {
  nlohmann::json runs = nlohmann::json::array();
  for (int i = 0; i < words.spanCount; ++i) {
    const orvasonic::WordSpan& span = words.spans[i];
    // Each run is a [first, last] pair with both ends included: first 10 and count 5 give [10,
    // 14].
    runs.push_back({span.first, span.first + span.count - 1});
  }
  return runs;
}

}  // namespace

nlohmann::json NumberJson(double v) {
  // Non-finite values become text because nlohmann::json would write them as null, which would
  // hide which one it was.
  if (std::isfinite(v)) return v;
  return NumberText(v);
}

nlohmann::json LimitsJson(const orvasonic::ValueLimits& limits, double fs) {
  if (!limits.Any()) return nullptr;
  nlohmann::json json = nlohmann::json::object();
  if (limits.lower.present) json["min"] = BoundJson(limits.lower, fs);
  if (limits.upper.present) json["max"] = BoundJson(limits.upper, fs);
  // The fraction is given beside the resolved bound: an upper bound of 0.45 of fs at 48000 gives
  // max 21600 and maxFractionOfFs 0.45.
  if (limits.lower.present && limits.lower.perFs) json["minFractionOfFs"] = limits.lower.value;
  if (limits.upper.present && limits.upper.perFs) json["maxFractionOfFs"] = limits.upper.value;
  return json;
}

nlohmann::json ParameterJson(const CatalogueEntry& entry, double fs) {
  nlohmann::json json = {{"id", entry.id}, {"name", entry.name}, {"handled", entry.Handled()}};
  // Returns before info is dereferenced; an unhandled entry has only its id, name and handled
  // flag.
  if (!entry.Handled()) return json;
  const orvasonic::ParameterInfo& info = *entry.info;
  json["kind"] = KindName(info.kind);
  json["unit"] = orvasonic::UnitOf(info.kind);
  json["conversion"] = ConversionName(info.conversion);
  json["limits"] = LimitsJson(info.limits, fs);
  json["initial"] = NumberJson(info.initial);
  json["block"] = info.blockId == orvasonic::kNoBlockId ? nlohmann::json(nullptr)
                                                        : nlohmann::json(info.blockId);
  json["writes"] = WordsJson(info.writes);
  json["unlimitedWords"] = WordsJson(info.unlimited);
  nlohmann::json choices = nlohmann::json::array();
  for (const orvasonic::Choice& choice : info.choices) {
    choices.push_back({{"value", choice.value}, {"name", choice.name}});
  }
  json["choices"] = choices;
  json["note"] = info.note;
  return json;
}

}  // namespace halvo::halvofx
