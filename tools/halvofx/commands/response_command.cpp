// halvofx response [TARGET] [--channel left|right] [--points N] [--csv|--json] [STATE OPTIONS]
// halvofx plot [TARGET] -o FILE.svg [--channel left|right] [STATE OPTIONS]
//
// Both read the state (analysis_state.h), take the sections of the target from its blocks and
// evaluate the words as the DSP applies them, beside the same sections designed unquantised.
// Nothing is sent to the device.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "analysis_state.h"
#include "command_context.h"
#include "engine/parameter_ids.h"
#include "engine/parameter_readback.h"
#include "response/biquad_response.h"
#include "response/svg_plot.h"
#include "response_report.h"

namespace halvo::halvofx {
namespace {

constexpr int kDefaultPoints = 31;  // about three per octave over 20 Hz ... 20 kHz
// The largest --points that RunResponse accepts; its usage message takes the number from here as
// well, so the two stay in step.
constexpr int kMostPoints = 100000;
constexpr int kPlotPoints = 600;  // smooth at any size the picture is shown at

// What both commands take. The initial values stand when an option is not given, so a bare command
// looks at the left channel of the chain.
struct TargetOptions {
  std::string target = "chain";
  std::string channel = "left";
  AnalysisStateOptions state;
};

struct ResponseOptions {
  TargetOptions what;
  int points = kDefaultPoints;
  bool csv = false;
  bool json = false;
};

struct PlotOptions {
  TargetOptions what;
  std::string output;
};

void AddTargetOptions(CLI::App& command, TargetOptions& options) {
  // The check tests the text but leaves it as typed, so "EQ1" reaches ParseTarget in capitals.
  // Analyse uses the parsed target without a test, so a name added to this list must be one that
  // ParseTarget knows. The same holds for --channel and ParseChannel.
  command
      .add_option("TARGET", options.target,
                  "eq1, eq2, eq3, bass, treble, crossover, widener or chain (the input trim and "
                  "the three equalisers in order; the default)")
      ->check(
          CLI::IsMember({"eq1", "eq2", "eq3", "bass", "treble", "crossover", "widener", "chain"},
                        CLI::ignore_case));
  command.add_option("--channel", options.channel, "left (default) or right")
      ->check(CLI::IsMember({"left", "right"}, CLI::ignore_case));
  AddAnalysisStateOptions(command, options.state);
}

// What Analyse fills in. The report's response is left to the caller, because the two commands
// evaluate the sections on different frequency grids.
struct Analysis {
  AnalysisState state;
  ResponseReport report;
};

// The state and the sections of the target; an exit status when there is none.
int Analyse(CommandContext& context, const TargetOptions& options, Analysis& analysis) {
  analysis.state = ReadAnalysisState(context.catalogue, options.state);
  // Without an engine there is nothing to evaluate. usageError separates the two causes: wrong
  // options go through UsageError, anything else prints the error and returns kExitFailed.
  if (!analysis.state.engine) {
    if (analysis.state.usageError) return context.UsageError(analysis.state.error);
    std::fprintf(context.err, "halvofx: %s\n", analysis.state.error.c_str());
    return kExitFailed;
  }
  // This refers into analysis.state, which must not be assigned again while the reference is in
  // use.
  const orvasonic::EngineSection& engine = *analysis.state.engine;
  const response::Target target = *response::ParseTarget(options.target);
  const response::Channel channel = *response::ParseChannel(options.channel);
  ResponseReport& report = analysis.report;
  report.target = response::TargetName(target);
  report.channel = response::ChannelName(channel);
  report.source = analysis.state.source;
  // Mute counts as on when the parameter can be read and is not zero, and it is reported for the
  // chain alone: with mute at 1, chain gives muted true and eq1 gives false.
  const auto mute = orvasonic::ReadParameter(engine.params, engine.coefs, orvasonic::param::kMute);
  report.muted = mute && mute->value != 0.0 && target == response::Target::kChain;
  report.sections = response::SectionsOf(engine.params, engine.coefs, target, channel);
  // Worked out from the sections, so it has to follow the line that sets them.
  report.shown = ShownSections(report.sections);
  return kExitDone;
}

// The top of the table's grid, held to half the sampling rate. With kCompareToHz at the 20 kHz
// that the option help names, fs 48000 gives 20000 and fs 32000 gives 16000.
double GridTop(double fs) {
  return std::min(response::kCompareToHz, fs / 2);
}

int RunResponse(CommandContext& context, const ResponseOptions& options) {
  // Tested before Analyse, so a bad count is refused without reading the state. The limits
  // themselves pass: 2 and 100000 are taken, 1 and 100001 are not.
  if (options.points < 2 || options.points > kMostPoints) {
    return context.UsageError("--points must lie between 2 and " + std::to_string(kMostPoints));
  }
  Analysis analysis;
  if (const int status = Analyse(context, options.what, analysis); status != kExitDone) {
    return status;
  }
  const double fs = options.what.state.fs;
  analysis.report.response = response::ResponseOf(
      analysis.report.sections, fs,
      response::LogGrid(response::kCompareFromHz, GridTop(fs), options.points));
  // The parser refuses --json together with --csv, so the order of these tests does not decide
  // between them.
  const ResponseFormat format = options.json  ? ResponseFormat::kJson
                                : options.csv ? ResponseFormat::kCsv
                                              : ResponseFormat::kTable;
  WriteResponse(analysis.report, format, context.out);
  return kExitDone;
}

int RunPlot(CommandContext& context, const PlotOptions& options) {
  Analysis analysis;
  if (const int status = Analyse(context, options.what, analysis); status != kExitDone) {
    return status;
  }
  const double fs = options.what.state.fs;
  const ResponseReport& report = analysis.report;
  // Unlike the table, the picture's grid is asked to end at fs / 2 whatever the rate, which is
  // 24000 Hz at 48000. The curves stay in a local and report.response is not filled in.
  const response::Response curves = response::ResponseOf(
      report.sections, fs, response::LogGrid(response::kPlotFromHz, fs / 2, kPlotPoints));
  std::string title = report.target + ", " + report.channel + " channel";
  if (report.muted) title += " (muted)";
  const std::string svg =
      response::RenderSvg(response::PlotOfResponse(report.sections, curves, title, report.source));
  // Opening with "wb" empties a file that is already there, so the picture is rendered in full
  // first; when Analyse fails, an earlier picture is left as it was.
  std::FILE* file = std::fopen(options.output.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(context.err, "halvofx: cannot write %s: %s\n", options.output.c_str(),
                 std::strerror(errno));
    return kExitFailed;
  }
  const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
  // fclose stands first in the condition so that the file is closed after a short write too. Its
  // result counts because buffered bytes may be written out only then: a full disk can show up
  // here although fwrite reported every byte.
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(context.err, "halvofx: cannot write %s\n", options.output.c_str());
    return kExitFailed;
  }
  std::fprintf(context.out, "wrote %s (%s, %s channel, fs %g Hz, state: %s)\n",
               options.output.c_str(), report.target.c_str(), report.channel.c_str(), fs,
               report.source.c_str());
  return kExitDone;
}

}  // namespace

void AddResponseCommand(CLI::App& app, CommandContext& context) {
  // CLI11 fills the options while parsing, after this function has returned, so they are shared
  // with the callback that the command keeps. The context is captured by reference and has to
  // outlive the app's use of it.
  const auto options = std::make_shared<ResponseOptions>();
  CLI::App* command = app.add_subcommand(
      "response",
      "print the response of a target's sections as the DSP applies their words, beside the "
      "same sections unquantised; nothing is sent");
  AddTargetOptions(*command, options->what);
  command->add_option("--points", options->points, "frequencies from 20 Hz to 20 kHz (default 31)");
  CLI::Option* csv = command->add_flag("--csv", options->csv, "comma-separated values");
  command->add_flag("--json", options->json, "JSON (docs/halvofx.md lists its fields)")
      ->excludes(csv);
  command->callback([&context, options] {
    context.Choose("response", [&context, options] { return RunResponse(context, *options); });
  });
}

void AddPlotCommand(CLI::App& app, CommandContext& context) {
  const auto options = std::make_shared<PlotOptions>();
  CLI::App* command = app.add_subcommand(
      "plot", "draw the response of a target as an SVG picture; nothing is sent");
  AddTargetOptions(*command, options->what);
  // Required, so RunPlot does not test whether a path was given.
  command->add_option("-o,--output", options->output, "the SVG file to write")
      ->required()
      ->type_name("FILE.svg");
  command->callback([&context, options] {
    context.Choose("plot", [&context, options] { return RunPlot(context, *options); });
  });
}

}  // namespace halvo::halvofx
