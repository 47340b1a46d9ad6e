// The simulator's option values and the daemon's command line over arbitrary arguments: an answer
// for every line, a one-line reason for every refusal, and accepted values inside their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "adspsim/daemon/options.h"
#include "adspsim/model/option_values.h"
#include "fuzz_arguments.h"

namespace {

void CheckReason(const std::string& error) {
  if (error.empty() || error.find('\n') != std::string::npos) std::abort();
}

void FuzzOptionValues(std::string_view text) {
  uint32_t number = 0;
  (void)adspsim::ParseNumber(text, &number);
  constexpr uint32_t kMaxStatus = 0xFFFF;
  const adspsim::FailureMessages messages{"form", "command", "status"};
  adspsim::FailureOption failure;
  std::string error;
  if (adspsim::ParseFailureOption(text, kMaxStatus, messages, &failure, &error)) {
    if (failure.command < 10 || failure.command > 14 || failure.status == 0 ||
        failure.status > kMaxStatus)
      std::abort();
  } else {
    CheckReason(error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzOptionValues(std::string_view(reinterpret_cast<const char*>(data), size));

  const halvo::fuzz::FuzzArguments arguments(data, size, "adspsim");
  adspsim::Options options;
  std::string error;
  if (adspsim::ParseOptions(arguments.argc(), arguments.argv(), &options, &error)) {
    if (options.interfaces > adspsim::kMaxInterfaces || options.delayMs > adspsim::kMaxDelayMs ||
        options.stayUs > adspsim::kMaxStayUs)
      std::abort();
  } else {
    CheckReason(error);
  }
  return 0;
}
