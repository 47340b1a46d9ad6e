// halvofx's whole command line over arbitrary arguments, run in-process: an exit status of 0, 1 or
// 2 for every line, and a mistake on the line told in one message line and the hint to --help.
//
// The tool may write files its arguments name (save, import -o, response -o) and load the library
// --library names: inputs with a "/" or "--library" anywhere are passed over, the library path is
// one that does not exist, and scripts/fuzz runs the target in a scratch folder of its own. The
// session, device root and registry are private names that do not exist either.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "fuzz_arguments.h"

namespace {

constexpr int kExitUsage = 2;

std::string Drain(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

size_t Lines(std::string_view text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("HALVO_SESSION", "halvofx-cli-fuzz", 1);
  setenv("HALVO_DEVICE_ROOT", "no-such-device-root", 1);
  setenv("HALVO_REGISTRY", "no-such-registry.reg", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.find('/') != std::string_view::npos || input.find("--library") != std::string::npos)
    return 0;
  const halvo::fuzz::FuzzArguments given(data, size, "halvofx");
  std::vector<const char*> argv = {"halvofx", "--library", "no-such-library.so"};
  for (int i = 1; i < given.argc(); ++i) argv.push_back(given.argv()[i]);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) std::abort();
  const int status =
      halvo::halvofx::RunHalvofx(static_cast<int>(argv.size()), argv.data(), out, err);
  const std::string errText = Drain(err);
  static_cast<void>(Drain(out));
  const bool broken = status < 0 || status > kExitUsage ||
                      (status == kExitUsage &&  // one message line, then the hint
                       (Lines(errText) > 2 || errText.rfind("halvofx: ", 0) != 0));
  if (broken) {
    std::fprintf(stderr, "status %d, standard error:\n%s", status, errText.c_str());
    std::abort();
  }
  return 0;
}
