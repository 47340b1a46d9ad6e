// Two processes of one session share one engine state: a change made in this process is in the
// state the other process cuts its blocks from, and the other process does not initialise it again.
// The sessions run on a scripted DSP, so this holds on both targets without a driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"
#include "support/scripted_dsp.h"
#include "support/shell_command.h"

namespace {

constexpr uint32_t kBand1Type = 40;    // RNDR_BAND1_TYPE: the band's block identifier
constexpr uint32_t kBand1Freq = 41;    // RNDR_BAND1_FREQ
constexpr uint32_t kBand1Gain = 42;    // RNDR_BAND1_GAIN
constexpr uint32_t kBand1Active = 44;  // RNDR_BAND1_ACTIVE
// What this process sets: band 1 on, peaking, at 250 Hz; the helper then sets its gain.
const std::vector<std::pair<uint32_t, double>> kShaping = {
    {kBand1Active, 1.0}, {kBand1Type, 1.0}, {kBand1Freq, 250.0}};

// The SetParameter data for the band-1 block after the changes, from a fresh engine.
std::string ExpectedRequestHex(const std::vector<std::pair<uint32_t, double>>& changes) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  for (const auto& [id, value] : changes) {
    EXPECT_EQ(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, id, value), 0);
  }
  AdspParameterRequest request{};
  uint32_t blockId = 0;
  int32_t size = 4096;
  uint8_t block[4096];
  EXPECT_EQ(Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, kBand1Gain, &blockId,
                                                            block, &size),
            0);
  EXPECT_EQ(blockId, kBand1Type);
  request.BlockId = blockId;
  request.One = 1;
  request.BlockSize = static_cast<uint32_t>(size);
  std::memcpy(request.Block, block, static_cast<size_t>(size));
  std::string hex;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&request);
  char digits[3];
  for (size_t i = 0; i < sizeof request; ++i) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
    hex += digits;
  }
  return hex;
}

std::filesystem::path HelperPath() {
  const std::filesystem::path self = testing::internal::GetArgvs().front();
  return self.parent_path() / (std::string("haswell_share_helper") + HALVO_E2E_EXECUTABLE_SUFFIX);
}

// Runs the helper through the command processor (sh or cmd, both take this quoting) and returns
// its standard output, or nothing when it failed.
std::optional<std::string> RunHelper(uint32_t id, double value) {
  // A file of its own per run: a system process the helper starts (rpcss under Wine) may keep the
  // helper's output file open for a while.
  static int runs = 0;
  const std::filesystem::path output =
      std::filesystem::temp_directory_path() /
      ("halvo_share_helper_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "_" +
       std::to_string(++runs) + ".txt");
  std::ostringstream command;
  command << '"' << HelperPath().string() << "\" " << id << ' ' << value << " > \""
          << output.string() << '"';
  const int status = halvo::e2e::RunShellCommand(command.str());
  std::ifstream in(output);
  std::string text;
  std::getline(in, text);
  in.close();
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  if (status != 0) return std::nullopt;
  return text;
}

TEST(SectionSharingTest, AnotherProcessSeesThisProcessesChange) {
  halvo::fake::ScriptedDsp dsp;
  const halvo::os::ScopedDeviceApi api(dsp);
  CIntelHaswellManage session;
  ASSERT_TRUE(session.Initialize(0, 0, 0));
  for (const auto& [id, value] : kShaping) ASSERT_TRUE(session.SetParameter(id, value));

  const std::optional<std::string> sent = RunHelper(kBand1Gain, 6.0);
  ASSERT_TRUE(sent.has_value()) << HelperPath();
  std::vector<std::pair<uint32_t, double>> all = kShaping;
  all.emplace_back(kBand1Gain, 6.0);
  EXPECT_TRUE(*sent == ExpectedRequestHex(all));
  // Had the helper started a fresh engine, its block would lack this process's settings.
  EXPECT_FALSE(*sent == ExpectedRequestHex({{kBand1Gain, 6.0}}));
}

TEST(SectionSharingTest, TheStateEndsWithItsLastClient) {
  {
    halvo::fake::ScriptedDsp dsp;
    const halvo::os::ScopedDeviceApi api(dsp);
    CIntelHaswellManage session;
    ASSERT_TRUE(session.Initialize(0, 0, 0));
    for (const auto& [id, value] : kShaping) ASSERT_TRUE(session.SetParameter(id, value));
  }
  // Nobody holds the section now: the helper starts from a fresh engine state.
  const std::optional<std::string> sent = RunHelper(kBand1Gain, 6.0);
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(*sent == ExpectedRequestHex({{kBand1Gain, 6.0}}));
}

}  // namespace
