// adspsimctl: configures the simulated DSP driver and reads its state, through its control device.
//
//   adspsimctl restart [OPTIONS]           a fresh module state with OPTIONS (driver_options.h)
//   adspsimctl interfaces N [--broken-first]
//   adspsimctl info                         what the driver serves, and the options in force
//   adspsimctl dump                         the state dump, as `adspsim --dump` prints it
//   adspsimctl journal [--from SEQUENCE]    the requests, one JSON line each, as `adspsim --log`
//   adspsimctl wait [--started N] [--timeout-ms T]
//                                           waits until the driver serves with N interfaces started
//
// Exit status 0 on success, 1 on failure (with the reason on standard error), 2 on a usage error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "adspsim/driver/driver_client.h"
#include "adspsim/driver/driver_options.h"
#include "adspsim/model/frame.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Wait gives the driver this long when --timeout-ms is absent.
constexpr uint32_t kDefaultWaitMs = 20000;
// Pause between two tries in Wait. The deadline is looked at only after a try, so a wait can run
// past its timeout by about one pause plus the try itself.
constexpr uint32_t kPollMs = 50;

constexpr char kUsage[] =
    "usage: adspsimctl restart [OPTIONS]\n"
    "       adspsimctl interfaces N [--broken-first]\n"
    "       adspsimctl info\n"
    "       adspsimctl dump\n"
    "       adspsimctl journal [--from SEQUENCE]\n"
    "       adspsimctl wait [--started N] [--timeout-ms T]\n"
    "       adspsimctl --help | --version\n"
    "Configures the simulated DSP driver (adspsim.sys) through \\\\.\\AdspsimControl.\n"
    "OPTIONS:\n";

// A mistake on the line: one line and where the usage is shown.
int Usage(const std::string& reason) {
  // An empty reason stands for a missing command, which main reports that way. The exit status is
  // returned, not raised, so a caller can end with return Usage(...).
  std::fprintf(stderr, "adspsimctl: %s\nTry 'adspsimctl --help' for more information.\n",
               reason.empty() ? "no command given" : reason.c_str());
  return kExitUsage;
}

int Failure(const char* what, uint32_t error) {
  std::fprintf(stderr, "adspsimctl: %s failed with system error %u\n", what, error);
  return kExitFailure;
}

// Accepts decimal digits only and requires them to fill the whole text: "0x10" reads 0, stops at
// the x and is refused. A sign, a blank or a number beyond 32 bits is refused as well. After a
// refusal *value may already hold the digits read so far, so callers must not use it.
bool ParseNumber(std::string_view text, uint32_t* value) {
  const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The device is opened on the first call and the static object keeps the handle until the process
// exits, so the pointer stays valid for the whole command. A failed open is not tried again, which
// is why Wait builds its own objects.
adspsim::DriverControl* OpenControl() {
  static adspsim::DriverControl control;
  if (!control.IsOpen()) {
    std::fprintf(stderr,
                 "adspsimctl: the driver's control device does not open (system error %u)\n",
                 control.OpenError());
    return nullptr;
  }
  return &control;
}

int Restart(const std::vector<std::string>& words) {
  adspsim_driver_options options{};
  std::string error;
  // The words are parsed before the device is opened, so a usage mistake gives exit status 2 even
  // when no driver is there.
  if (!adspsim::ParseDriverOptions(words, &options, &error)) return Usage(error);
  adspsim::DriverControl* control = OpenControl();
  if (control == nullptr) return kExitFailure;
  const uint32_t status = control->Restart(options);
  return status == 0 ? 0 : Failure("restart", status);
}

int Interfaces(const std::vector<std::string>& words) {
  adspsim_driver_interfaces interfaces{};
  // The order of the tests matters: words[0] is read only once the list is known not to be empty.
  // N must come first, so "2 --broken-first" passes and "--broken-first 2" fails as a number.
  if (words.empty() || words.size() > 2 || !ParseNumber(words[0], &interfaces.count) ||
      (words.size() == 2 && words[1] != "--broken-first"))
    return Usage("interfaces takes N [--broken-first]");
  interfaces.broken_first = words.size() == 2 ? 1 : 0;
  // Catches what the syntax check lets through, such as "0 --broken-first", before the driver sees
  // the request.
  if (!adspsim_driver_interfaces_valid(&interfaces))
    return Usage("interfaces: N must be 0 .. 4, and at least 1 with --broken-first");
  adspsim::DriverControl* control = OpenControl();
  if (control == nullptr) return kExitFailure;
  const uint32_t status = control->SetInterfaces(interfaces);
  return status == 0 ? 0 : Failure("interfaces", status);
}

int Info() {
  adspsim::DriverControl* control = OpenControl();
  if (control == nullptr) return kExitFailure;
  adspsim_driver_info info{};
  const uint32_t status = control->Info(&info);
  if (status != 0) return Failure("info", status);
  std::string options;
  // Each word brings its own leading space, so two interfaces print as "options: --interfaces 2".
  // DriverOptionWords leaves defaults out, so an empty string here means that nothing differs from
  // them.
  for (const std::string& word : adspsim::DriverOptionWords(info.options)) options += " " + word;
  std::printf("attached %u, started %u, published %u, requests %u, next sequence %u, options:%s\n",
              info.interfaces_attached, info.interfaces_started, info.interfaces_published,
              info.requests, info.next_sequence, options.empty() ? " (defaults)" : options.c_str());
  return 0;
}

// The dump and the journal are the daemon's texts, LF-terminated as adspsim --dump and --log
// write them: standard output takes them byte for byte, without the C runtime's CR before LF.
void WriteBytesUnchanged() {
  // Text already buffered has to leave in the old mode; without the flush it would be written
  // under the new one.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

int Dump() {
  WriteBytesUnchanged();
  adspsim::DriverControl* control = OpenControl();
  if (control == nullptr) return kExitFailure;
  std::string text;
  const uint32_t status = control->DumpText(&text);
  if (status != 0) return Failure("dump", status);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

void PrintEntry(const adspsim::JournalEntry& entry) {
  adspsim::FramePrefix prefix;
  prefix.ioControlCode = entry.ioctlCode;
  // The header has only the bytes that arrived, up to ADSPSIM_HEADER_BYTES, so the copy may fill
  // just the front of the prefix.
  std::copy(entry.header.begin(), entry.header.end(), prefix.header.begin());
  // This is the length the request had. It can exceed entry.data.size(), when the entry was cut or
  // its data was not kept, so the two are passed separately.
  prefix.dataBytes = entry.dataBytes;
  const std::string line =
      adspsim::FormatLogLine(prefix, entry.data.data(), entry.data.size(), entry.status);
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Prints the journal page by page, since one answer holds a limited number of bytes. If the first
// page ends with entry 40 and nextSequence is 61, the next read asks from 41; the loop ends when
// it has caught up with the nextSequence of the page just read.
int Journal(const std::vector<std::string>& words) {
  uint32_t first = 1;
  if (!words.empty() &&
      (words.size() != 2 || words[0] != "--from" || !ParseNumber(words[1], &first)))
    return Usage("journal takes [--from SEQUENCE]");
  WriteBytesUnchanged();
  adspsim::DriverControl* control = OpenControl();
  if (control == nullptr) return kExitFailure;
  for (;;) {
    adspsim::JournalPage page;
    const uint32_t status = control->ReadJournal(first, &page);
    if (status != 0) return Failure("journal", status);
    // The journal is a ring of 256 entries. With nextSequence 301 the oldest kept one is 45, so a
    // read from 1 starts at 45 and reports 1 .. 44 as gone. The notice goes to standard error to
    // keep the JSON lines on standard output unmixed, and it can also appear on a later page if
    // entries are overwritten between reads.
    if (page.firstSequence > first)
      std::fprintf(stderr, "adspsimctl: requests %u .. %u are no longer kept\n", first,
                   page.firstSequence - 1);
    for (const adspsim::JournalEntry& entry : page.entries) PrintEntry(entry);
    // Must come before back(), which is undefined on an empty vector.
    if (page.entries.empty()) return 0;
    first = page.entries.back().sequence + 1;
    if (first == page.nextSequence) return 0;
  }
}

int Wait(const std::vector<std::string>& words) {
  uint32_t started = 1;
  uint32_t timeoutMs = kDefaultWaitMs;
  // Options come in pairs of name and value, hence the step of 2. When one is repeated, the last
  // value wins.
  for (std::size_t i = 0; i < words.size(); i += 2) {
    uint32_t* target = words[i] == "--started"      ? &started
                       : words[i] == "--timeout-ms" ? &timeoutMs
                                                    : nullptr;
    // The end of the list is tested before words[i + 1] is read, so a trailing name without a
    // value ends in the usage error.
    if (target == nullptr || i + 1 == words.size() || !ParseNumber(words[i + 1], target))
      return Usage("wait takes [--started N] [--timeout-ms T]");
  }
  // The sum is 64 bits wide, so even the largest 32-bit timeout does not wrap.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // Declared outside the loop so that the timeout message can show the last count received, or 0
  // when the driver never answered.
  adspsim_driver_info info{};
  for (;;) {
    // A new object each round, because the device is opened only in the constructor: one that
    // failed to open would stay closed for good.
    adspsim::DriverControl control;
    if (control.IsOpen() && control.Info(&info) == 0 && info.interfaces_started >= started)
      return 0;
    // Checked after the try, so --timeout-ms 0 still asks the driver once.
    if (GetTickCount64() >= deadline) break;
    Sleep(kPollMs);
  }
  std::fprintf(stderr,
               "adspsimctl: the driver did not start %u interface(s) within %u ms "
               "(%u started)\n",
               started, timeoutMs, info.interfaces_started);
  return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("");
  const std::string command = argv[1];
  // argc is at least 2 here, so argv + 2 is at most the end of the arguments and a lone command
  // gets an empty list.
  const std::vector<std::string> words(argv + 2, argv + argc);
  if (command == "restart") return Restart(words);
  if (command == "interfaces") return Interfaces(words);
  // info and dump take no words; with any, they fall through to the usage error at the end.
  if (command == "info" && words.empty()) return Info();
  if (command == "dump" && words.empty()) return Dump();
  if (command == "journal") return Journal(words);
  if (command == "wait") return Wait(words);
  if (command == "--version") {
    std::puts("adspsimctl " HALVO_VERSION);
    return 0;
  }
  if (command == "--help" || command == "help") {
    std::printf("%s%s", kUsage, adspsim::DriverOptionsUsage());
    return 0;
  }
  return Usage("unknown command " + command);
}
