// halvofx describe [PATTERN] [--json] [--fs HZ]
#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "command_context.h"
#include "metadata_json.h"
#include "name_pattern.h"
#include "value_text.h"

namespace halvo::halvofx {
namespace {

struct DescribeOptions {
  std::string pattern;
  bool json = false;
  double fs = 48000.0;
};

// Spans hold a first word and a count but are shown as inclusive ranges: first 40 with count 3
// gives "40-42", and count 1 gives just "40". Only the first spanCount elements are read.
std::string WordsText(const orvasonic::CoefsWords& words) {
  std::string text;
  for (int i = 0; i < words.spanCount; ++i) {
    const orvasonic::WordSpan& span = words.spans[i];
    if (!text.empty()) text += ", ";
    text += std::to_string(span.first);
    if (span.count > 1) text += "-" + std::to_string(span.first + span.count - 1);
  }
  return text.empty() ? "none" : text;
}

std::string ChoicesText(const orvasonic::ParameterInfo& info) {
  std::string text;
  for (const orvasonic::Choice& choice : info.choices) {
    if (!text.empty()) text += ", ";
    text += std::to_string(choice.value) + " " + choice.name;
  }
  return text;
}

void PrintEntry(const CatalogueEntry& entry, double fs, std::FILE* out) {
  std::fprintf(out, "%u\t%s\n", entry.id, entry.name);
  // Returning here keeps the rest of the function from dereferencing the info of an unhandled
  // entry.
  if (!entry.Handled()) {
    std::fputs("    not handled by this engine\n", out);
    return;
  }
  const orvasonic::ParameterInfo& info = *entry.info;
  const std::string unit = orvasonic::UnitOf(info.kind);
  // The bracketed unit is a temporary string. It lives until the end of this whole statement, so
  // its c_str() is still valid while fprintf reads it; stored in a pointer beforehand, it would
  // dangle.
  std::fprintf(out, "    kind      %s%s, %s\n", KindName(info.kind),
               unit.empty() ? "" : (" (" + unit + ")").c_str(), ConversionName(info.conversion));
  if (!info.choices.empty()) std::fprintf(out, "    choices   %s\n", ChoicesText(info).c_str());
  const std::string limits = LimitsText(info.limits, fs);
  std::fprintf(out, "    limits    %s\n", limits.empty() ? "none" : limits.c_str());
  std::fprintf(out, "    initial   %s\n", ValueText(info, info.initial).c_str());
  if (info.blockId == orvasonic::kNoBlockId) {
    std::fputs("    block     none\n", out);
  } else {
    std::fprintf(out, "    block     %u\n", info.blockId);
  }
  std::fprintf(out, "    writes    Coefs words %s\n", WordsText(info.writes).c_str());
  // A parameter without a note has an empty string here, not a null pointer, as the first
  // character is read unconditionally.
  if (info.note[0] != '\0') std::fprintf(out, "    note      %s\n", info.note);
}

int Run(CommandContext& context, const DescribeOptions& options) {
  // Text entries are printed as they are found, but JSON entries are gathered first so that the
  // output is one document.
  nlohmann::json parameters = nlohmann::json::array();
  size_t shown = 0;
  for (const CatalogueEntry& entry : context.catalogue.Entries()) {
    if (!NameMatches(options.pattern, entry.name)) continue;
    ++shown;
    if (options.json) {
      parameters.push_back(ParameterJson(entry, options.fs));
    } else {
      PrintEntry(entry, options.fs, context.out);
    }
  }
  // This comes before the JSON is printed, so a pattern that matches nothing leaves out empty in
  // both forms.
  if (shown == 0) {
    std::fprintf(context.err, "halvofx: no render parameter matches \"%s\"\n",
                 options.pattern.c_str());
    return kExitFailed;
  }
  if (options.json) {
    const nlohmann::json document = {{"fs", options.fs}, {"parameters", parameters}};
    std::fprintf(context.out, "%s\n", document.dump(2).c_str());
  }
  return kExitDone;
}

}  // namespace

void AddDescribeCommand(CLI::App& app, CommandContext& context) {
  // CLI11 writes into these fields while parsing, after this function has returned, so they are
  // shared with the callback, whose copy of the pointer keeps them alive. The context is captured
  // by reference and must outlive the app's use of the callback.
  const auto options = std::make_shared<DescribeOptions>();
  CLI::App* describe = app.add_subcommand(
      "describe",
      "show what each render parameter is: kind, unit, limits, initial value, the "
      "block it produces and the Coefs words it writes");
  describe->add_option("PATTERN", options->pattern, "as for list");
  describe->add_flag("--json", options->json,
                     "the table as JSON (docs/halvofx.md lists the fields)");
  // Zero and negative rates are refused while the line is parsed, before Run is reached.
  describe
      ->add_option("--fs", options->fs, "the sample rate that limits relative to it are shown at")
      ->check(CLI::PositiveNumber);
  describe->callback([&context, options] {
    context.Choose("describe", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
