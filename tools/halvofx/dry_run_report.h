// What a dry run shows: per change the block, its words (decimal, hex, and the fraction of each
// Q31 word) and the request's fixed fields, as text or as JSON (docs/halvofx.md).
#pragma once

#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "dry_run.h"

namespace halvo::halvofx {

struct DryRunReportOptions {
  double fs = 48000.0;
  bool bytes = false;  // the whole record as hex
};

void PrintDryRun(const std::vector<DryRunStep>& steps, const DryRunReportOptions& options,
                 std::FILE* out);

[[nodiscard]] nlohmann::json DryRunJson(const std::vector<DryRunStep>& steps,
                                        const DryRunReportOptions& options);

}  // namespace halvo::halvofx
