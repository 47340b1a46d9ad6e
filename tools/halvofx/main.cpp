// halvofx: a host of the control library on the command line. It loads the library by file name,
// as any host would, and drives it through its exported functions only.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "commands.h"
#include "library.h"
#include "params/ParamMap.h"
#include "serve_command.h"

namespace {

using namespace halvo::halvofx;

int RunSetThroughLibrary(const Command& command) {
  HostedLibrary library(command.libraryPath);
  if (!library.IsLoaded()) {
    std::fprintf(stderr, "halvofx: %s\n", library.Error().c_str());
    return kExitFailed;
  }
  const SessionFunctions functions{library.Initialize, library.Uninitialize, library.SetParameter};
  return RunSet(functions, command.changes, stdout, stderr);
}

int RunLoadThroughLibrary(const Command& command) {
  HostedLibrary library(command.libraryPath);
  if (!library.IsLoaded()) {
    std::fprintf(stderr, "halvofx: %s\n", library.Error().c_str());
    return kExitFailed;
  }
  return RunLoad(library.LoadParametersFromFile, command.presetFile, command.section, stdout,
                 stderr);
}

// `[--library FILE] serve ...`: the tuning server, whose options are its own.
std::optional<int> RunServeIfAsked(int argc, const char* const* argv) {
  int at = 1;
  std::string libraryPath;
  if (argc > 2 && std::string_view(argv[1]) == "--library") {
    libraryPath = argv[2];
    at = 3;
  }
  if (at >= argc || std::string_view(argv[at]) != "serve") return std::nullopt;
  const halvo::serve::ServeParse parsed =
      halvo::serve::ParseServeArguments(std::vector<std::string>(argv + at + 1, argv + argc));
  if (!parsed.command) {
    std::fprintf(stderr, "halvofx: %s\n\n%s", parsed.error.c_str(), halvo::serve::kServeUsage);
    return kExitUsage;
  }
  HostedLibrary library(libraryPath);
  if (!library.IsLoaded()) {
    std::fprintf(stderr, "halvofx: %s\n", library.Error().c_str());
    return kExitFailed;
  }
  const halvo::serve::LibraryFunctions functions{library.Initialize, library.Uninitialize,
                                                 library.IsConnectionActive, library.SetParameter};
  return halvo::serve::RunServe(functions, *parsed.command, stdout, stderr);
}

int Run(int argc, const char* const* argv) {
  if (const std::optional<int> served = RunServeIfAsked(argc, argv)) return *served;
  CParamMap renderSet(halvo::params::kRenderSet);
  if (!renderSet.Build()) {
    std::fputs("halvofx: out of memory while building the parameter table\n", stderr);
    return kExitFailed;
  }
  const ParseResult parsed = ParseCommandLine(argc, argv, renderSet);
  if (!parsed.ok) {
    std::fprintf(stderr, "halvofx: %s\n\n%s", parsed.error.c_str(), UsageText());
    return kExitUsage;
  }
  switch (parsed.command.kind) {
    case CommandKind::Help:
      std::fputs(UsageText(), stdout);
      return kExitDone;
    case CommandKind::List:
      return RunList(renderSet, parsed.command.pattern, stdout, stderr);
    case CommandKind::Set:
      return RunSetThroughLibrary(parsed.command);
    case CommandKind::Load:
      return RunLoadThroughLibrary(parsed.command);
  }
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "halvofx: %s\n", error.what());
  } catch (...) {
    std::fputs("halvofx: unexpected failure\n", stderr);
  }
  return kExitFailed;
}
