/*
 * Turns the words after the set command into parameter changes, stopping at the first mistake.
 * Pairs before the mistake are already in the caller's list by then, so the list may be used only
 * when the returned message is empty.
 */
#include "change_list.h"

#include "numbers.h"
#include "value_text.h"

namespace halvo::halvofx {

std::string ReadChanges(const ParameterCatalogue& catalogue, const std::vector<std::string>& args,
                        const ChangeListRules& rules, std::vector<ParameterChange>& changes) {
  // An odd count means at least one word, so args.back() is valid. No words at all give no changes
  // and no message.
  if (args.size() % 2 != 0) {
    return "set takes NAME|ID VALUE pairs; \"" + args.back() + "\" has no value";
  }
  for (size_t i = 0; i < args.size(); i += 2) {
    const CatalogueEntry* entry = catalogue.Find(args[i]);
    if (entry == nullptr) {
      return "unknown render parameter \"" + args[i] + "\" (halvofx list shows the names)";
    }
    const std::string named = std::string(entry->name) + " (" + std::to_string(entry->id) + ")";
    if (!entry->Handled()) {
      return named +
             " is not handled by this engine; nothing was changed (halvofx describe "
             "shows what it handles)";
    }
    const std::optional<double> value = ParseValue(args[i + 1]);
    if (!value) {
      return "value \"" + args[i + 1] + "\" for " + entry->name + " is not a finite decimal number";
    }
    // For a gain limited to -18..18 dB, 40 is refused here under strict; otherwise it goes into
    // the list as asked, still 40.
    if (rules.strict && LimitedValue(*entry->info, *value, rules.fs)) {
      return "value " + NumberText(*value) + " for " + named + " is outside its limits " +
             LimitsText(entry->info->limits, rules.fs) + " (--strict); nothing was changed";
    }
    changes.push_back({entry, *value});
  }
  return {};
}

}  // namespace halvo::halvofx
