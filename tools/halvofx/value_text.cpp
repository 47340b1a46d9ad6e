/*
 * Formats parameter values, limits and kinds as text for the user. ValueText and LimitsText build
 * on NumberText, and ChangeText joins them into the report of one change. LimitedValue computes
 * rather than formats: it runs the parameter's own limits over the asked value, so that the report
 * shows the value after limiting.
 */
#include "value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace halvo::halvofx {
namespace {

// Compares exactly, so 2.0 finds the choice 2, while 2.5 and NaN find none and give null.
const char* ChoiceName(const orvasonic::ParameterInfo& info, double v) {
  for (const orvasonic::Choice& choice : info.choices) {
    if (static_cast<double>(choice.value) == v) return choice.name;
  }
  return nullptr;
}

const char* FlagName(const orvasonic::ParameterInfo& info, double v) {
  // A truncated flag of 0.5 (or NaN) is 0: off; NaN counts as on where the engine tests for zero.
  const bool on = info.conversion == orvasonic::ValueConversion::kTruncated
                      ? !std::isnan(v) && std::trunc(v) != 0.0
                      : v != 0.0;
  return on ? "on" : "off";
}

}  // namespace

std::string NumberText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // The shortest text that reads back as v, in fixed or exponent form, whichever is shorter.
  char text[64];
  // The buffer is ample: the shortest form of a double needs at most 24 chars, so the call cannot
  // run out of room and its error code is left unread.
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, v);
  return std::string(text, written.ptr);
}

std::string ValueText(const orvasonic::ParameterInfo& info, double v) {
  std::string text = NumberText(v);
  // A flag returns here, so choices listed for it are not consulted.
  if (info.kind == orvasonic::ParameterKind::kFlag) return text + " (" + FlagName(info, v) + ")";
  if (const char* choice = ChoiceName(info, v)) return text + " (" + choice + ")";
  const std::string unit = orvasonic::UnitOf(info.kind);
  return unit.empty() ? text : text + " " + unit;
}

std::string LimitsText(const orvasonic::ValueLimits& limits, double fs) {
  // Both bounds are resolved even when one is absent; the tests of present below decide which text
  // is used.
  const std::string lower = NumberText(limits.lower.Resolve(fs));
  const std::string upper = NumberText(limits.upper.Resolve(fs));
  if (limits.lower.present && limits.upper.present) return lower + ".." + upper;
  if (limits.lower.present) return lower + " and above";
  if (limits.upper.present) return upper + " and below";
  return {};
}

const char* KindName(orvasonic::ParameterKind kind) {
  using orvasonic::ParameterKind;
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
      return "Q";
    case ParameterKind::kPercent:
      return "percent";
    case ParameterKind::kNumber:
      return "number";
  }
  // Reached only with a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind lacks a case.
  return "number";
}

const char* ConversionName(orvasonic::ValueConversion conversion) {
  using orvasonic::ValueConversion;
  switch (conversion) {
    case ValueConversion::kAsGiven:
      return "as given";
    case ValueConversion::kTruncated:
      return "truncated";
    case ValueConversion::kNonZero:
      return "non-zero is on";
    case ValueConversion::kIsZero:
      return "non-zero is on, kept inverted";
  }
  return "as given";
}

std::optional<double> LimitedValue(const orvasonic::ParameterInfo& info, double asked, double fs) {
  // An empty result means the asked value stands, whether the parameter has no limits or its
  // limits leave the value alone.
  if (!info.limits.Any()) return std::nullopt;
  const double applied = info.limits.Apply(asked, fs);
  if (applied == asked) return std::nullopt;
  return applied;
}

std::string ChangeText(const char* name, const orvasonic::ParameterInfo& info, double asked,
                       double fs) {
  const std::optional<double> limited = LimitedValue(info, asked, fs);
  // With limits -18..18, asking 12 yields no limited value, so 12 is printed and no remark
  // follows.
  std::string text = std::string(name) + " (" + std::to_string(info.id) +
                     ") = " + ValueText(info, limited.value_or(asked));
  if (limited) {
    text += " (asked " + NumberText(asked) + "; limited to " + LimitsText(info.limits, fs) + ")";
  }
  return text;
}

}  // namespace halvo::halvofx
