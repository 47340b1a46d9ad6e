/*
 * Turns the daemon's argument list into an Options in one pass from left to right. ParseOptions
 * resets the result, lets ArgumentReader hand out names and values, judges each value where it is
 * read and stops at the first error with a one-line reason. Rules that concern several arguments,
 * such as the root that serving, dumping and stopping need, wait for CheckCombination after the
 * last argument. After a failure the result may be partly filled.
 */
#include "adspsim/daemon/options.h"

#include <cstdint>
#include <string_view>

#include "adspsim/model/option_values.h"
#include "messages/quoted_text.h"

namespace adspsim {
namespace {

constexpr char kUsage[] =
    "usage: adspsim --root DIR [--interfaces N] [--broken-first] [--disabled]\n"
    "               [--fail COMMAND=ERROR]... [--delay-ms N] [--stay-us N] [--log FILE]\n"
    "               [--foreground]\n"
    "       adspsim --root DIR --dump\n"
    "       adspsim --root DIR --stop\n"
    "       adspsim --help | --version\n"
    "Serves N simulated DSP interfaces (default 1, at most 16) as sockets in\n"
    "DIR/" ADSPSIM_INTERFACE_FOLDER
    "/ and returns once they accept requests.\n"
    "  --broken-first      the first interface is an entry that cannot report a path\n"
    "  --disabled          modules 5 and 161 start disabled\n"
    "  --fail C=E          command C (10..14) completes with system error E (decimal or 0x..)\n"
    "  --delay-ms N        every answer waits N milliseconds (at most 60000)\n"
    "  --stay-us N         after a request, looks N microseconds for the next one before it\n"
    "                      sleeps (default 100, at most 10000; none when it may\n"
    "                      run on one processor only)\n"
    "  --log FILE          appends one JSON line per request to FILE\n"
    "  --foreground        stays in the foreground and prints \"ready\" once serving\n"
    "  --dump              prints the running simulator's state as JSON\n"
    "  --stop              stops the running simulator; its sockets are removed\n";

constexpr FailureMessages kFailureMessages{"--fail takes COMMAND=ERROR, e.g. --fail 14=31",
                                           "--fail: the command code must lie in 10..14",
                                           "--fail: the error must not be 0 (0 is success)"};

bool ParseFailure(std::string_view text, Options* options, std::string* error) {
  FailureOption failure;
  if (!ParseFailureOption(text, UINT32_MAX, kFailureMessages, &failure, error)) return false;
  // The array starts at command 10, so "14=31" puts 31 at index 4. The parser has refused commands
  // outside 10..14 before this subtraction. If a command is given twice, the later error wins.
  options->failStatus[failure.command - ADSPSIM_FIRST_COMMAND] = failure.status;
  return true;
}

// Both limits are allowed: with 1 to 16, "16" passes and "17" is refused. The number is already in
// *value when its range is checked, so a caller must not use it after false.
bool ParseBounded(const char* name, std::string_view text, uint32_t low, uint32_t high,
                  uint32_t* value, std::string* error) {
  if (!ParseNumber(text, value) || *value < low || *value > high) {
    *error = std::string(name) + " takes a number from " + std::to_string(low) + " to " +
             std::to_string(high);
    return false;
  }
  return true;
}

// Walks the arguments once. Next does not look for the end itself, so Done must have returned
// false before it is called.
class ArgumentReader {
 public:
  ArgumentReader(int argc, const char* const* argv) : m_nCount(argc), m_pArgs(argv) {}
  [[nodiscard]] bool Done() const { return m_nNext >= m_nCount; }
  std::string_view Next() { return m_pArgs[m_nNext++]; }
  // The value of an option: after '=' in the same argument, else the next argument.
  bool Value(std::string_view option, std::string_view inline_value, bool hasInline,
             std::string_view* value, std::string* error) {
    // An empty text after '=' counts as a value here: "--log=" gets past this point and is refused
    // by the branch for --log.
    if (hasInline) {
      *value = inline_value;
      return true;
    }
    // The next argument is taken as it stands, even if it looks like an option: "--log --dump"
    // names a log file "--dump".
    if (Done()) {
      *error = halvo::QuotedText(option) + " needs a value";
      return false;
    }
    *value = Next();
    return true;
  }

 private:
  int m_nCount;
  const char* const* m_pArgs;
  int m_nNext = 0;
};

// Runs after the last argument, so "--stop --root r" and "--root r --stop" come out the same. Help
// and version are let through first, since they need no root.
bool CheckCombination(const Options& options, bool serveOptionSeen, std::string* error) {
  if (options.action == Action::Help || options.action == Action::Version) return true;
  if (options.root.empty()) {
    *error = "--root DIR is required";
    return false;
  }
  if (options.action != Action::Serve && serveOptionSeen) {
    *error = "--dump and --stop take no other option than --root";
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  *options = Options{};
  ArgumentReader reader(argc, argv);
  bool serveOptionSeen = false;
  while (!reader.Done()) {
    std::string_view argument = reader.Next();
    const std::size_t equals = argument.find('=');
    // The split is at the first '=', so "--fail=10=0x57" becomes the name "--fail" and the value
    // "10=0x57". An argument without the two dashes stays whole.
    const bool hasInline = argument.starts_with("--") && equals != std::string_view::npos;
    const std::string_view name = hasInline ? argument.substr(0, equals) : argument;
    const std::string_view inlineValue = hasInline ? argument.substr(equals + 1) : "";
    std::string_view value;
    const bool takesValue = name == "--root" || name == "--interfaces" || name == "--fail" ||
                            name == "--delay-ms" || name == "--stay-us" || name == "--log";
    if (takesValue && !reader.Value(name, inlineValue, hasInline, &value, error)) return false;
    if (!takesValue && hasInline) {
      *error = halvo::QuotedText(name) + " takes no value";
      return false;
    }
    // --help and --version set this too, without effect, because CheckCombination returns for them
    // before it looks.
    serveOptionSeen = serveOptionSeen || (name != "--root" && name != "--dump" && name != "--stop");
    if (name == "--root") {
      if (value.empty()) {
        *error = "--root needs a folder";
        return false;
      }
      options->root = value;
    } else if (name == "--interfaces") {
      if (!ParseBounded("--interfaces", value, 1, kMaxInterfaces, &options->interfaces, error))
        return false;
    } else if (name == "--delay-ms") {
      if (!ParseBounded("--delay-ms", value, 0, kMaxDelayMs, &options->delayMs, error))
        return false;
    } else if (name == "--stay-us") {
      if (!ParseBounded("--stay-us", value, 0, kMaxStayUs, &options->stayUs, error)) return false;
    } else if (name == "--fail") {
      if (!ParseFailure(value, options, error)) return false;
    } else if (name == "--log") {
      if (value.empty()) {
        *error = "--log needs a file";
        return false;
      }
      options->logPath = value;
    } else if (name == "--broken-first") {
      options->brokenFirst = true;
    } else if (name == "--disabled") {
      options->disabled = true;
    } else if (name == "--foreground") {
      options->foreground = true;
    } else if (name == "--dump" || name == "--stop") {
      const Action action = name == "--dump" ? Action::Dump : Action::Stop;
      // Serve is the default and here means that no other action was chosen yet. Repeating the
      // same action is allowed: "--dump --dump" still dumps.
      if (options->action != Action::Serve && options->action != action) {
        *error = "--dump and --stop exclude each other";
        return false;
      }
      options->action = action;
    } else if (name == "--help" || name == "-h") {
      options->action = Action::Help;
    } else if (name == "--version") {
      options->action = Action::Version;
    } else {
      *error = "unknown argument: " + halvo::QuotedText(argument);
      return false;
    }
  }
  return CheckCombination(*options, serveOptionSeen, error);
}

const char* UsageText() {
  return kUsage;
}

}  // namespace adspsim
