/*
 * Turns an engine state into a list of parameter values, and that list into stored settings or
 * preset text. ReadState makes the list in catalogue order, and the functions that convert it keep
 * that order.
 */
#include "state_values.h"

#include <cmath>

#include "value_text.h"

namespace halvo::halvofx {

std::vector<StateValue> ReadState(const orvasonic::EngineSection& state,
                                  const ParameterCatalogue& catalogue) {
  std::vector<StateValue> values;
  for (const CatalogueEntry& entry : catalogue.Entries()) {
    if (!entry.Handled()) continue;
    if (const std::optional<orvasonic::ReadBackValue> read =
            orvasonic::ReadParameter(state.params, state.coefs, entry.id)) {
      // The value borrows the catalogue's entry, so the catalogue must outlive the list.
      values.push_back({&entry, *read});
    }
  }
  return values;
}

std::vector<StoredValue> AsStoredValues(const std::vector<StateValue>& values) {
  std::vector<StoredValue> stored;
  for (const StateValue& v : values) stored.push_back({v.entry->id, v.read.value});
  return stored;
}

bool InPresetFile(const StateValue& value) {
  return std::isfinite(value.read.value) && value.entry->info->blockId != orvasonic::kNoBlockId;
}

std::string PresetText(const std::vector<StateValue>& values,
                       const std::vector<std::string>& comments) {
  std::string text;
  // A comment must be a single line: text after a line break in it would lack the # mark.
  for (const std::string& comment : comments) text += "# " + comment + "\n";
  for (const StateValue& v : values) {
    const std::string line = std::string(v.entry->name) + " = " + NumberText(v.read.value);
    // These two tests mirror InPresetFile and must change with it. A value that is both non-finite
    // and without a block gets the first reason.
    if (!std::isfinite(v.read.value)) {
      text += "# left out, no finite number: " + line + "\n";
    } else if (v.entry->info->blockId == orvasonic::kNoBlockId) {
      text += "# left out, the library refuses it in a file (it sends no block): " + line + "\n";
    } else {
      text += line + "\n";
    }
  }
  return text;
}

}  // namespace halvo::halvofx
