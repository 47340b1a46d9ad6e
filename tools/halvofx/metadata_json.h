// The parameter metadata as JSON, one form for `describe` and the dry runs (docs/halvofx.md
// lists the fields).
#pragma once

#include <nlohmann/json.hpp>

#include "engine/parameter_metadata.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

// {"min": -18, "max": 18}, a bound that is a fraction of fs also as "maxFractionOfFs"; null
// when the parameter has no limits. Absent bounds are left out.
[[nodiscard]] nlohmann::json LimitsJson(const orvasonic::ValueLimits& limits, double fs);

// One entry of `describe --json`.
[[nodiscard]] nlohmann::json ParameterJson(const CatalogueEntry& entry, double fs);

// A double as JSON: a number, or the text "nan", "inf", "-inf" (JSON has no such numbers).
[[nodiscard]] nlohmann::json NumberJson(double v);

}  // namespace halvo::halvofx
