// The command line of halvofx, parsed without side effects:
//
//   halvofx [--library FILE] list [PATTERN]
//   halvofx [--library FILE] set NAME|ID VALUE [NAME|ID VALUE]...
//   halvofx [--library FILE] load FILE [SECTION]
//   halvofx --help
//
// Every name and number is checked here, so that a mistake anywhere on the line stops the tool
// before the library is loaded and before any parameter changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CParamMap;

namespace halvo::halvofx {

enum class CommandKind { Help, List, Set, Load };

struct ParameterChange {
  uint32_t id = 0;
  std::string name;  // the table's spelling
  double value = 0.0;
};

struct Command {
  CommandKind kind = CommandKind::Help;
  std::string libraryPath;               // empty: the default library (see library.h)
  std::string pattern;                   // list
  std::vector<ParameterChange> changes;  // set, in command-line order
  std::string presetFile;                // load
  std::optional<std::string> section;    // load: the preset section, when given
};

struct ParseResult {
  bool ok = false;
  Command command;
  std::string error;  // one line, without the program name, when !ok
};

// Parses argv[1..argc-1]. Parameters are looked up in renderSet (built): a NAME by its name in any
// case, an ID by its identifier; either must be in the set.
[[nodiscard]] ParseResult ParseCommandLine(int argc, const char* const* argv,
                                           const CParamMap& renderSet);

// The usage text, for --help and after a usage error.
[[nodiscard]] const char* UsageText();

}  // namespace halvo::halvofx
