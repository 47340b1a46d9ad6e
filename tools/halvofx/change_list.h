// The NAME|ID VALUE pairs of `set`, every one checked before the first change.
#pragma once

#include <string>
#include <vector>

#include "commands.h"
#include "parameter_catalogue.h"

namespace halvo::halvofx {

struct ChangeListRules {
  bool strict = false;  // refuse values outside a parameter's limits instead of limiting them
  double fs = kSessionRate;
};

// Reads the pairs into changes; the message of the first mistake, or empty when all are good. A
// name the engine does not handle is refused ("not handled by this engine").
[[nodiscard]] std::string ReadChanges(const ParameterCatalogue& catalogue,
                                      const std::vector<std::string>& args,
                                      const ChangeListRules& rules,
                                      std::vector<ParameterChange>& changes);

}  // namespace halvo::halvofx
