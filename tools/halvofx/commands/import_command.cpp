// halvofx import FILE [--eq 1|2|3] [--fs HZ] [-o PRESET] [--plot FILE.svg]
//
// Reads parametric equaliser text and writes the preset that sets one equaliser to it, with a
// report of what became of every line and how far the engine's quantised words land from the
// profile's intent. Nothing is sent to the device and no session is touched.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "command_context.h"
#include "profile_import/profile_import.h"
#include "response/biquad_response.h"
#include "response/svg_plot.h"

namespace halvo::halvofx {
namespace {

constexpr int kPlotPoints = 600;

struct ImportCommandOptions {
  std::string file;
  int equaliser = 1;
  double fs = 48000.0;
  std::string output;  // empty: the preset goes to standard output, the report to standard error
  std::string plot;
};

// Binary mode keeps the text's line ends as they are; text mode on Windows would write each \n as
// \r\n. An existing file is overwritten.
bool WriteFile(const std::string& path, const std::string& text, std::FILE* err) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(err, "halvofx: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is on the left of the test so that the file is closed even after a short write. Its
  // result counts too, because buffered data may not reach the disk until then. A failure can
  // leave a partial file behind.
  if (std::fclose(file) != 0 || !written) {
    std::fprintf(err, "halvofx: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

// Run calls this for failed imports as well as good ones, so it uses only the messages, not the
// preset text.
void WriteReport(const profile_import::ImportResult& result, const ImportCommandOptions& options,
                 std::FILE* report) {
  std::fprintf(report, "import of %s into EQ%d at %g Hz\n", options.file.c_str(), options.equaliser,
               options.fs);
  for (const profile_import::Message& message : result.messages) {
    std::fprintf(report, "%s\n", profile_import::DescribeMessage(message).c_str());
  }
}

int Run(CommandContext& context, const ImportCommandOptions& options) {
  const profile_import::ProfileFile file = profile_import::ReadProfileFile(options.file.c_str());
  if (!file.ok) {
    std::fprintf(context.err, "halvofx: %s: %s\n", options.file.c_str(), file.fault.c_str());
    return kExitFailed;
  }
  profile_import::ImportOptions importOptions;
  importOptions.equaliser = options.equaliser;
  importOptions.fs = options.fs;
  importOptions.source = options.file;
  const profile_import::ImportResult result =
      profile_import::ImportProfile(file.text, importOptions);
  // The report takes the stream that the preset does not: without an output file, standard output
  // carries the preset alone and can be redirected into a file.
  std::FILE* report = options.output.empty() ? context.err : context.out;
  // A failed import reports on err even when an output file was named, and returns before either
  // file is opened.
  if (!result.ok) {
    WriteReport(result, options, context.err);
    std::fprintf(context.err, "halvofx: %s: %s\n", options.file.c_str(), result.fault.c_str());
    return kExitFailed;
  }
  WriteReport(result, options, report);
  if (options.output.empty()) {
    std::fputs(result.presetText.c_str(), context.out);
  } else if (!WriteFile(options.output, result.presetText, context.err)) {
    return kExitFailed;
  } else {
    std::fprintf(report, "wrote %s\n", options.output.c_str());
  }
  // The plot comes last, so if it cannot be written the command fails with the preset already
  // delivered.
  if (!options.plot.empty()) {
    // The grid ends at half the sample rate, the highest frequency a filter at that rate can
    // represent: 24000 Hz for 48000.
    const response::Plot plot = profile_import::PlotOfImport(
        result, options.fs, response::LogGrid(response::kPlotFromHz, options.fs / 2, kPlotPoints),
        options.file);
    if (!WriteFile(options.plot, response::RenderSvg(plot), context.err)) return kExitFailed;
    std::fprintf(report, "wrote %s\n", options.plot.c_str());
  }
  return kExitDone;
}

}  // namespace

void AddImportCommand(CLI::App& app, CommandContext& context) {
  // Shared with the callback because parsing fills the fields after this function has returned.
  const auto options = std::make_shared<ImportCommandOptions>();
  CLI::App* command = app.add_subcommand(
      "import",
      "turn parametric equaliser text (docs/import.md) into a preset for one equaliser, with a "
      "report of every line; nothing is sent");
  command->add_option("FILE", options->file, "the profile text")->required();
  // The bounds are inclusive, so 0 and 4 are refused during parsing and Run sees 1, 2 or 3.
  command->add_option("--eq", options->equaliser, "the equaliser it fills: 1 (default), 2 or 3")
      ->check(CLI::Range(1, 3));
  command
      ->add_option("--fs", options->fs,
                   "the sample rate in Hz the filters are designed at (default 48000)")
      ->check(CLI::Range(8000.0, 384000.0));
  // Both spellings fill the same field. When neither is given it stays empty, which Run takes as
  // the request for standard output.
  command
      ->add_option("-o,--output", options->output,
                   "write the preset to this file and the report to standard output (without "
                   "it: the preset to standard output, the report to standard error)")
      ->type_name("PRESET");
  command->add_option("--plot", options->plot, "also draw the intent and the engine's response")
      ->type_name("FILE.svg");
  command->callback([&context, options] {
    context.Choose("import", [&context, options] { return Run(context, *options); });
  });
}

}  // namespace halvo::halvofx
