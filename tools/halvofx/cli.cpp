#include "cli.h"

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

#include "command_context.h"
#include "command_registry.h"

namespace halvo::halvofx {
namespace {

constexpr char kDescription[] =
    "halvofx: the command-line host of the effect chain's control library. It loads the library "
    "by file name and drives it through its exported functions.";
constexpr char kFooter[] =
    "The library is loaded by file name: --library FILE, else $HALVOFX_LIBRARY, else the library "
    "beside this program, else the installed one.\nExit status: 0 done, 1 a change, the connection "
    "or a file failed, 2 a "
    "mistake on the command line. docs/halvofx.md describes every command.";

// The first word of the line that is no option (nor the value of --library): what the user meant
// as the command.
std::string FirstWord(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--library") {
      ++i;
    } else if (!word.starts_with("-")) {
      return std::string(word);
    }
  }
  return {};
}

std::string SelectedCommand(const CLI::App& app) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  return chosen.empty() ? std::string() : chosen.front()->get_name();
}

int ReportParseError(CLI::App& app, const CLI::ParseError& error, int argc, const char* const* argv,
                     std::FILE* out, std::FILE* err) {
  if (dynamic_cast<const CLI::CallForVersion*>(&error) != nullptr) {
    std::fprintf(out, "%s\n", error.what());
    return kExitDone;
  }
  if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
    std::fputs(app.help().c_str(), out);  // the help of the command asked about
    return kExitDone;
  }
  const std::string command = SelectedCommand(app);
  std::string message = error.what();
  if (command.empty() && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
    const std::string word = FirstWord(argc, argv);
    message = word.empty() ? "no command given" : "unknown command \"" + word + "\"";
  }
  std::fprintf(err, "halvofx: %s\n", OneMessageLine(message).c_str());
  PrintUsageHint(err, command);
  return kExitUsage;
}

}  // namespace

int RunHalvofx(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  const std::unique_ptr<ParameterCatalogue> catalogue = ParameterCatalogue::Build();
  if (!catalogue) {
    std::fputs("halvofx: out of memory while building the parameter table\n", err);
    return kExitFailed;
  }
  CommandContext context(out, err, *catalogue);
  CLI::App app(kDescription, "halvofx");
  // Options are --name on both targets, so that an argument beginning with '/' (a path, on
  // Windows one on the current drive) is never taken for a Windows-style option. Set before the
  // commands are added: they inherit it.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  app.footer(kFooter);
  app.set_version_flag("--version", std::string("halvofx ") + HALVO_VERSION);
  app.add_option("--library", context.libraryPath, "the control library to load")
      ->type_name("FILE");
  AddCommands(app, context);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return ReportParseError(app, error, argc, argv, out, err);
  }
  return context.RunChosen();
}

}  // namespace halvo::halvofx
