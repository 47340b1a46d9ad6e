// What every halvofx command is given: the output streams, the render set, the global options,
// the control library (loaded when a command first needs it) and the place where the command
// chosen on the line leaves its work to run once the whole line has been read.
//
// A command is one file under commands/ with one registrar, listed once in command_registry.cpp:
//
//   void AddListCommand(CLI::App& app, CommandContext& context);
//
// The registrar adds its subcommand and options to app and, from the subcommand's callback, hands
// its work to context.Choose(); that work answers an exit status.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "parameter_catalogue.h"

namespace CLI {
class App;
}

namespace halvo::halvofx {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;  // a change, the connection or a file failed
inline constexpr int kExitUsage = 2;   // a mistake on the command line

class HostedLibrary;

class CommandContext {
 public:
  CommandContext(std::FILE* out, std::FILE* err, const ParameterCatalogue& catalogue);
  ~CommandContext();
  CommandContext(const CommandContext&) = delete;
  CommandContext& operator=(const CommandContext&) = delete;

  std::FILE* const out;
  std::FILE* const err;
  const ParameterCatalogue& catalogue;
  std::string libraryPath;  // --library; empty: $HALVOFX_LIBRARY, else the one beside halvofx

  // Called by the callback of the subcommand on the line.
  void Choose(std::string command, std::function<int()> work);
  // Runs the chosen command's work; kExitUsage when none was chosen.
  [[nodiscard]] int RunChosen();

  // A mistake found after the line was read: one line on err, then where the usage is shown.
  [[nodiscard]] int UsageError(const std::string& message) const;

  // The control library, loaded on first use; null, with the reason on err, when it does not load.
  [[nodiscard]] HostedLibrary* Library();

 private:
  std::string m_sCommand;
  std::function<int()> m_Work;
  std::unique_ptr<HostedLibrary> m_pLibrary;
};

// A usage message as one line: the words of the command line it repeats (CLI11's own messages
// repeat them as they are) with control characters shown as '?', so that no line feed starts a
// forged second line, and cut after a few hundred bytes, so that a huge word cannot flood the
// stream.
[[nodiscard]] std::string OneMessageLine(std::string_view message);

// Writes "Try 'halvofx [COMMAND] --help' for more information." on err.
void PrintUsageHint(std::FILE* err, const std::string& command);

using CommandRegistrar = void (*)(CLI::App& app, CommandContext& context);

}  // namespace halvo::halvofx
