/*
 * Converts between command-line words and an adspsim_driver_options record. ParseDriverOptions
 * starts from the defaults, lets each option change its field and checks the combination at the
 * end; DriverOptionWords goes the other way and leaves out the defaults. The two must be kept in
 * step: an option added to one but not the other breaks the round trip.
 */
#include "adspsim/driver/driver_options.h"

#include <string_view>

#include "adspsim/model/option_values.h"

namespace adspsim {
namespace {

// The limits are written out by hand here, while the parser takes its bounds from ADSPSIM_
// constants, so a changed constant needs this text changed too.
constexpr char kUsage[] =
    "  --interfaces N      N interfaces are listed (0 .. 4, default 1)\n"
    "  --broken-first      the first of them is listed but cannot be opened\n"
    "  --disabled          modules 5 and 161 start disabled\n"
    "  --fail C=E          command C (10..14) completes with system error E (1 .. 0xFFFF)\n"
    "  --delay-ms N        every request waits N milliseconds (at most 60000)\n"
    "  --pending           requests complete from the driver's worker thread (ERROR_IO_PENDING)\n";

constexpr FailureMessages kFailureMessages{"--fail takes COMMAND=ERROR, e.g. 14=31",
                                           "--fail: the command must be 10 .. 14",
                                           "--fail: the error must be 1 .. 0xFFFF"};

bool ParseFailure(std::string_view text, adspsim_driver_options* options, std::string* error) {
  FailureOption failure;
  if (!ParseFailureOption(text, ADSPSIM_DRIVER_MAX_FAIL_STATUS, kFailureMessages, &failure, error))
    return false;
  // There is one slot per command, counted from the first: command 12 lands in slot 2. Failures
  // for different commands add up, and a second one for the same command replaces the first.
  options->fail_status[failure.command - ADSPSIM_FIRST_COMMAND] = failure.status;
  return true;
}

bool ParseBounded(std::string_view name, std::string_view text, uint32_t high, uint32_t* value,
                  std::string* error) {
  // The number is stored before it is compared, so with a bound of 4 the text "5" leaves 5 in
  // *value and returns false. The options are not usable after a failure.
  if (!ParseNumber(text, value) || *value > high) {
    *error = std::string(name) + " takes a number 0 .. " + std::to_string(high);
    return false;
  }
  return true;
}

}  // namespace

bool ParseDriverOptions(const std::vector<std::string>& words, adspsim_driver_options* options,
                        std::string* error) {
  *options = adspsim_driver_default_options();
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool takesValue = word == "--interfaces" || word == "--fail" || word == "--delay-ms";
    // This test is what makes words[++i] below stay inside the list. The next word is taken as the
    // value whatever it looks like, so "--interfaces --disabled" fails as a bad number.
    if (takesValue && i + 1 == words.size()) {
      *error = word + " needs a value";
      return false;
    }
    bool parsed = true;
    if (word == "--interfaces") {
      parsed = ParseBounded(word, words[++i], ADSPSIM_DRIVER_MAX_INTERFACES,
                            &options->interfaces.count, error);
    } else if (word == "--broken-first") {
      options->interfaces.broken_first = 1;
    } else if (word == "--disabled") {
      options->start_disabled = 1;
    } else if (word == "--fail") {
      parsed = ParseFailure(words[++i], options, error);
    } else if (word == "--delay-ms") {
      parsed =
          ParseBounded(word, words[++i], ADSPSIM_DRIVER_MAX_DELAY_MS, &options->delay_ms, error);
    } else if (word == "--pending") {
      options->completion = ADSPSIM_COMPLETE_PENDING;
    } else {
      *error = "unknown option " + word;
      return false;
    }
    if (!parsed) return false;
  }
  // Waits until all words are read because their order is free: "--broken-first --interfaces 0" is
  // wrong only as a whole. Each value's own range was checked above, which is why the message
  // names just this combination.
  if (!adspsim_driver_options_valid(options)) {
    *error = "--broken-first needs at least one interface";
    return false;
  }
  return true;
}

// The words come out in a fixed order, not in the order they were typed.
std::vector<std::string> DriverOptionWords(const adspsim_driver_options& options) {
  const adspsim_driver_options defaults = adspsim_driver_default_options();
  std::vector<std::string> words;
  // Compared with the default because that is not zero; 0 interfaces is a real setting and has to
  // be written out.
  if (options.interfaces.count != defaults.interfaces.count)
    words.insert(words.end(), {"--interfaces", std::to_string(options.interfaces.count)});
  if (options.interfaces.broken_first != 0) words.emplace_back("--broken-first");
  if (options.start_disabled != 0) words.emplace_back("--disabled");
  for (uint32_t i = 0; i < ADSPSIM_COMMAND_COUNT; ++i) {
    // Zero means that the command does not fail, which is why the parser refuses "14=0".
    if (options.fail_status[i] == 0) continue;
    words.insert(words.end(), {"--fail", std::to_string(ADSPSIM_FIRST_COMMAND + i) + "=" +
                                             std::to_string(options.fail_status[i])});
  }
  if (options.delay_ms != 0)
    words.insert(words.end(), {"--delay-ms", std::to_string(options.delay_ms)});
  if (options.completion == ADSPSIM_COMPLETE_PENDING) words.emplace_back("--pending");
  return words;
}

const char* DriverOptionsUsage() {
  return kUsage;
}

}  // namespace adspsim
