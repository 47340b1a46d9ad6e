// Values, limits and kinds of parameters as halvofx writes them.
#pragma once

#include <optional>
#include <string>

#include "engine/parameter_metadata.h"

namespace halvo::halvofx {

// The shortest decimal text that reads back as v ("18", "0.49", "83.30000305175781"); "nan",
// "inf" and "-inf" for the values that are no numbers.
[[nodiscard]] std::string NumberText(double v);

// v with the unit of its kind: "18 dB", "500 Hz", "50 %", "3"; a selector or flag value that
// names a choice adds it: "2 (high shelf)", "1 (on)".
[[nodiscard]] std::string ValueText(const orvasonic::ParameterInfo& info, double v);

// "-18..18", "16..23520" (an fs-relative bound at fs), "-96 and above", "-0.2 and below"; empty
// when the parameter has no limits.
[[nodiscard]] std::string LimitsText(const orvasonic::ValueLimits& limits, double fs);

// "flag", "selector", "frequency", "gain", "Q", "percent", "number".
[[nodiscard]] const char* KindName(orvasonic::ParameterKind kind);
// "as given", "truncated", "non-zero is on", "non-zero is on, kept inverted".
[[nodiscard]] const char* ConversionName(orvasonic::ValueConversion conversion);

// The value the engine uses in place of `asked`, when its limits change it.
[[nodiscard]] std::optional<double> LimitedValue(const orvasonic::ParameterInfo& info, double asked,
                                                 double fs);

// The line that reports a change: "RNDR_BAND6_GAIN (92) = 18 dB (asked 1000; limited to -18..18)",
// or "RNDR_MUTE (2) = 1 (on)" when the limits left the value as it was.
[[nodiscard]] std::string ChangeText(const char* name, const orvasonic::ParameterInfo& info,
                                     double asked, double fs);

}  // namespace halvo::halvofx
