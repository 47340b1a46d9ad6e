// halvofx save FILE
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "command_context.h"
#include "commands.h"
#include "session_state.h"
#include "state_values.h"

namespace halvo::halvofx {
namespace {

int Run(CommandContext& context, const std::string& file) {
  const CurrentState state = ReadCurrentState(context.catalogue, kSessionRate);
  // state.source does double duty: with an engine it names where the values came from, without one
  // it is the message to print.
  if (!state.engine) {
    std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
    return kExitFailed;
  }
  const std::vector<StateValue> values = ReadState(*state.engine, context.catalogue);
  const std::string text = PresetText(values, {"Saved by halvofx from " + state.source + ".",
                                               "Apply it with: halvofx load " + file});
  std::FILE* out = std::fopen(file.c_str(), "wb");
  const bool written =
      out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Taken at once, because the fclose below may change errno before the message is printed.
  const int error = errno;
  // The order of the conditions matters: an opened file is closed whether or not the write
  // succeeded, and a failed close is reported here only after a complete write. After a short
  // write, the block below reports the earlier error instead.
  if (out != nullptr && std::fclose(out) != 0 && written) {
    std::fprintf(context.err, "halvofx: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
    return kExitFailed;
  }
  if (!written) {
    std::fprintf(context.err, "halvofx: cannot write %s: %s\n", file.c_str(), std::strerror(error));
    return kExitFailed;
  }
  if (!state.live) std::fprintf(context.err, "halvofx: %s\n", state.source.c_str());
  // PresetText was given all the values, so those that InPresetFile turns down are counted here
  // for the message: of 240 values with 3 turned down it prints "saved 237 values" and "(3 left
  // out".
  const size_t leftOut = static_cast<size_t>(std::count_if(
      values.begin(), values.end(), [](const StateValue& v) { return !InPresetFile(v); }));
  std::fprintf(context.out, "saved %zu values to %s", values.size() - leftOut, file.c_str());
  if (leftOut > 0) std::fprintf(context.out, " (%zu left out, as its comments say)", leftOut);
  std::fputc('\n', context.out);
  return kExitDone;
}

}  // namespace

void AddSaveCommand(CLI::App& app, CommandContext& context) {
  const auto file = std::make_shared<std::string>();
  CLI::App* save = app.add_subcommand(
      "save", "write the current values as a preset file that halvofx load applies");
  save->add_option("FILE", *file, "the preset file to write")->required();
  save->callback([&context, file] {
    context.Choose("save", [&context, file] { return Run(context, *file); });
  });
}

}  // namespace halvo::halvofx
