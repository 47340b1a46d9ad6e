/*
 * Argv becomes either a filled Command or a one-line error. ParseCommandLine consumes the leading
 * options, takes the next argument as the command's name and hands the remaining arguments to that
 * command's parser. The Command filled so far is moved along with them, so the library path read
 * from the options survives into the result. Success alone sets ok, so a parser that stops early
 * leaves a refused result with an empty Command.
 */
#include "command_line.h"

#include <string_view>

#include "numbers.h"
#include "params/ParamMap.h"

namespace halvo::halvofx {
namespace {

constexpr std::string_view kLibraryOption = "--library";
constexpr std::string_view kLibraryOptionEq = "--library=";

ParseResult Failure(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

ParseResult Success(Command command) {
  ParseResult result;
  result.ok = true;
  result.command = std::move(command);
  return result;
}

// The identifier reading comes first: text that ParseIdentifier accepts is not tried as a name
// afterwards, even when the set has no such identifier. Null means that the one lookup made found
// nothing.
const params::ParamEntry* FindParameter(const CParamMap& renderSet, std::string_view nameOrId) {
  if (const std::optional<uint32_t> id = ParseIdentifier(nameOrId)) return renderSet.FindById(*id);
  return renderSet.FindByName(nameOrId);
}

ParseResult ParseList(const std::vector<std::string_view>& args, Command command) {
  if (args.size() > 1) return Failure("list takes at most one PATTERN");
  if (!args.empty()) command.pattern = std::string(args.front());
  command.kind = CommandKind::List;
  return Success(std::move(command));
}

ParseResult ParseSet(const std::vector<std::string_view>& args, Command command,
                     const CParamMap& renderSet) {
  // Zero is even, so an empty list would pass the parity test below and give a Set without
  // changes.
  if (args.empty()) return Failure("set needs at least one NAME|ID VALUE pair");
  // Pairs are read from the left, so with an odd count the last argument is the one left over:
  // RNDR_MUTE 1 RNDR_BALANCE names RNDR_BALANCE. The even count is also what makes args[i + 1]
  // valid in the loop.
  if (args.size() % 2 != 0) {
    return Failure("set takes NAME|ID VALUE pairs; \"" + std::string(args.back()) +
                   "\" has no value");
  }
  for (size_t i = 0; i < args.size(); i += 2) {
    const params::ParamEntry* entry = FindParameter(renderSet, args[i]);
    if (entry == nullptr) {
      return Failure("unknown render parameter \"" + std::string(args[i]) +
                     "\" (halvofx list shows the names)");
    }
    const std::optional<double> value = ParseValue(args[i + 1]);
    if (!value) {
      return Failure("value \"" + std::string(args[i + 1]) + "\" for " + entry->narrowName +
                     " is not a finite decimal number");
    }
    // A parameter given twice yields two changes, in the order typed. A later mistake returns a
    // Failure, and the changes collected up to there go with the discarded command.
    command.changes.push_back({entry->id, entry->narrowName, *value});
  }
  command.kind = CommandKind::Set;
  return Success(std::move(command));
}

ParseResult ParseLoad(const std::vector<std::string_view>& args, Command command) {
  if (args.empty() || args.size() > 2) return Failure("load takes a FILE and at most one SECTION");
  // An empty argument still counts as one, so the count test above lets it through.
  if (args[0].empty()) return Failure("load needs a FILE");
  command.presetFile = std::string(args[0]);
  // A second argument sets the section even when it is empty; the optional tells that apart from
  // no section.
  if (args.size() == 2) command.section = std::string(args[1]);
  command.kind = CommandKind::Load;
  return Success(std::move(command));
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv, const CParamMap& renderSet) {
  Command command;
  int next = 1;
  while (next < argc) {
    const std::string_view arg = argv[next];
    // The kind is still its default, Help, at this point. Arguments after the help option are not
    // looked at, but a mistake before it has already been returned.
    if (arg == "--help" || arg == "-h") return Success(std::move(command));
    if (arg == kLibraryOption) {
      if (next + 1 >= argc) return Failure("--library needs a FILE");
      command.libraryPath = argv[next + 1];
      next += 2;
    } else if (arg.starts_with(kLibraryOptionEq)) {
      command.libraryPath = std::string(arg.substr(kLibraryOptionEq.size()));
      ++next;
    } else if (arg.starts_with("--")) {
      return Failure("unknown option \"" + std::string(arg) + "\"");
    } else {
      break;
    }
  }
  // The library option is the only one that advances next, so an empty path here was given as one.
  // Testing this before the missing command makes a lone --library= report the FILE.
  if (command.libraryPath.empty() && next > 1) return Failure("--library needs a FILE");
  if (next >= argc) return Failure("no command given");

  const std::string_view name = argv[next];
  // The range is empty when the command is the last argument. The views point into argv; the
  // parsers copy what they keep.
  const std::vector<std::string_view> args(argv + next + 1, argv + argc);
  if (name == "list") return ParseList(args, std::move(command));
  if (name == "set") return ParseSet(args, std::move(command), renderSet);
  if (name == "load") return ParseLoad(args, std::move(command));
  return Failure("unknown command \"" + std::string(name) + "\"");
}

const char* UsageText() {
  return "usage: halvofx [--library FILE] list [PATTERN]\n"
         "       halvofx [--library FILE] set NAME|ID VALUE [NAME|ID VALUE]...\n"
         "       halvofx [--library FILE] load FILE [SECTION]\n"
         "\n"
         "  list   shows the identifier and name of every render parameter; PATTERN keeps the\n"
         "         names that contain it (any case), or that match it whole when it holds * or ?\n"
         "  set    sets each parameter in turn through the library and stops at the first change\n"
         "         the effect module did not take; names are matched in any case\n"
         "  load   hands the preset FILE to the library's LoadParametersFromFile, which applies\n"
         "         it through the shell module (docs/presets.md); SECTION picks a preset in it\n"
         "\n"
         "The library is loaded by file name: FILE, else $HALVOFX_LIBRARY, else the library\n"
         "beside this program. Exit status: 0 done, 1 a change or the connection failed,\n"
         "2 a mistake on the command line.\n";
}

}  // namespace halvo::halvofx
