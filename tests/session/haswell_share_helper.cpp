// Helper of session_section_sharing_test: a second process that joins the session's engine state
// through CIntelHaswellManage on a scripted DSP, makes one change and prints the SetParameter data
// it sent as lower-case hexadecimal on standard output.
//
//   haswell_share_helper ID VALUE
//
// Exit status 0 when the change was delivered, 1 otherwise, 2 on bad usage.
#include <cstdio>
#include <cstdlib>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "support/scripted_dsp.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: haswell_share_helper ID VALUE\n", stderr);
    return 2;
  }
  const auto id = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const double value = std::strtod(argv[2], nullptr);

  halvo::fake::ScriptedDsp dsp;
  const halvo::os::ScopedDeviceApi api(dsp);
  CIntelHaswellManage session;
  if (!session.Initialize(0, 0, 0) || !session.SetParameter(id, value)) return 1;
  for (const uint8_t byte : dsp.requests.back().data) std::printf("%02x", byte);
  std::printf("\n");
  return 0;
}
