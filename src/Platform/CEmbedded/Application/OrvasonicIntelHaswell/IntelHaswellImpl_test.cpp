// CIntelHaswellManage against a scripted DSP: the device interface calls are replaced, so the
// session's requests, their order and bytes, and its trace lines are seen exactly, on both targets.
#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/Orvasonic3Control.h"
#include "os/debug_output.h"
#include "os/device_interface.h"
#include "support/scripted_dsp.h"
#include "trace/trace.h"

namespace {

using halvo::fake::ScriptedDsp;
using halvo::fake::SentRequest;
using testing::ElementsAre;
using testing::IsEmpty;

// Trace lines of the calls under test, as "level|source|message".
std::vector<std::string> traceLines;

// Turns "{ZevoIntelHaswell} A.cpp(12) [4]: trace hello" plus its newline into "4|A.cpp|hello". The
// number in parentheses is matched but dropped, so the expectations do not depend on it. Cutting
// each unit to one byte loses nothing as long as the lines are ASCII.
void CaptureLine(const char16_t* line) {
  std::string narrow;
  for (const char16_t* p = line; *p != u'\0'; ++p) narrow += static_cast<char>(*p);
  static const std::regex kLine(
      R"(^\{ZevoIntelHaswell\} ([^(]*)\((\d+)\) \[(\d+)\]: trace (.*)\n$)");
  std::smatch m;
  if (std::regex_match(narrow, m, kLine)) {
    traceLines.push_back(m[3].str() + "|" + m[1].str() + "|" + m[4].str());
  } else {
    // A line of another shape is kept under its own mark. LinesOf passes it by, as it has no
    // "|source|" field, but a test that compares the whole of traceLines fails on it.
    traceLines.push_back("malformed|" + narrow);
  }
}

// The bars on both sides make the search match the whole source field, so a file whose name merely
// contains the wanted one is not picked up. The lines keep the order in which they were traced.
std::vector<std::string> LinesOf(const std::string& source) {
  std::vector<std::string> lines;
  for (const std::string& line : traceLines) {
    if (line.find("|" + source + "|") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

// Gives each test a scripted DSP, a captured trace at level 7 and a control object that is made on
// first use. Member order matters: the DSP and the call record are constructed before the scopes
// that are handed them, and the scopes end before either is destroyed.
class IntelHaswellManageTest : public testing::Test {
 protected:
  void SetUp() override {
    // The list is global and outlives a test, so lines of the previous one are dropped here.
    traceLines.clear();
    m_nPreviousLevel = halvo::trace::Level();
    halvo::trace::SetLevel(7);
  }
  void TearDown() override {
    // The control goes while level and capture are still in place, so its destructor's lines land
    // in traceLines. Left to member destruction it would go after m_Capture had ended.
    m_Control.reset();
    halvo::trace::SetLevel(m_nPreviousLevel);
  }

  // Made on demand, so a test can set up m_Dsp before the first object exists, and can reset
  // m_Control to get a fresh, unconnected one.
  CIntelHaswellManage& Control() {
    if (!m_Control) m_Control = std::make_unique<CIntelHaswellManage>();
    return *m_Control;
  }
  bool Initialize() { return Control().Initialize(0, 0, 0); }

  ScriptedDsp m_Dsp;
  halvo::os::ScopedDeviceApi m_Api{m_Dsp};
  std::unique_ptr<CIntelHaswellManage> m_Control;
  const halvo::os::DebugOutputCalls m_CaptureCalls{&CaptureLine};
  const halvo::os::ScopedCalls<halvo::os::DebugOutputCalls> m_Capture{
      halvo::os::DebugOutputCallTable(), m_CaptureCalls};
  int32_t m_nPreviousLevel = -1;
};

TEST_F(IntelHaswellManageTest, InitializeAsksTheEnabledModuleAndJoinsTheEngineState) {
  ASSERT_TRUE(Initialize());
  EXPECT_TRUE(Control().IsConnectionActive());
  ASSERT_THAT(m_Dsp.Commands(),
              ElementsAre(kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus));
  // Data sizes of the three replies in command order. With the 16-byte header the totals are 22,
  // 148 and 22.
  const uint32_t sizes[] = {6, 132, 6};
  for (size_t i = 0; i < m_Dsp.requests.size(); ++i) {
    const SentRequest& r = m_Dsp.requests[i];
    EXPECT_EQ(r.ioControlCode, kAdspIoctlQuery);
    EXPECT_EQ(r.header.moduleId, 5u);
    EXPECT_EQ(r.header.instance, 1u);
    EXPECT_EQ(r.header.totalSize, sizes[i] + 16);
    EXPECT_EQ(r.data.size(), sizes[i]);
  }
  EXPECT_THAT(
      LinesOf("IntelHaswellImpl.cpp"),
      ElementsAre("4|IntelHaswellImpl.cpp|m_AdspDevice.Open()...",
                  "7|IntelHaswellImpl.cpp|ModuleID : 5",
                  "4|IntelHaswellImpl.cpp|m_AdspDevice.GetAPIVersion(...)...",
                  "7|IntelHaswellImpl.cpp|AdspDevice::GetAPIVersion() - return status code: 0",
                  "4|IntelHaswellImpl.cpp|m_AdspDevice.GetModuleInfo()...",
                  "7|IntelHaswellImpl.cpp|AdspDevice::GetModuleInfo() - return status code: 0",
                  "4|IntelHaswellImpl.cpp|m_AdspDevice.GetStatus()...",
                  "7|IntelHaswellImpl.cpp|AdspDevice::GetStatus() - return status code: 0",
                  "7|IntelHaswellImpl.cpp|GetStatus.Enabled == 1"));
}

TEST_F(IntelHaswellManageTest, ADisabledModuleGetsExactlyOneEnablingSetStatus) {
  m_Dsp.enabled = 0;
  ASSERT_TRUE(Initialize());
  ASSERT_THAT(m_Dsp.Commands(),
              ElementsAre(kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus, kAdspSetStatus));
  const SentRequest& setStatus = m_Dsp.requests.back();
  EXPECT_EQ(setStatus.ioControlCode, kAdspIoctlCommand);
  EXPECT_EQ(setStatus.header.moduleId, m_Dsp.requests.front().header.moduleId);
  EXPECT_EQ(setStatus.header.instance, 1u);
  EXPECT_EQ(setStatus.header.totalSize, 22u);
  // The bytes of kEnableModule {0, 1, 1}: a four-byte zero followed by two one-byte ones, 6 in
  // all, which with the 16-byte header gives the 22 above.
  EXPECT_THAT(setStatus.data, ElementsAre(0, 0, 0, 0, 1, 1));
  const std::vector<std::string> lines = LinesOf("IntelHaswellImpl.cpp");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "7|IntelHaswellImpl.cpp|GetStatus.Enabled == 0");
  // A SetStatus that succeeds traces nothing, so the announcement stays the last line.
  EXPECT_EQ(lines.back(),
            "2|IntelHaswellImpl.cpp|Orvasonic is not enabled on the system, enable it now");
}

// Each case makes one command fail and checks which commands still go out. QueryModule overwrites
// the status with every query, so only the result of GetStatus, the last one, decides whether the
// enable step runs. That is why a failed GetAPIVersion still ends in a SetStatus.
TEST_F(IntelHaswellManageTest, QueryAndEnableFailuresAreTracedAndPassedOver) {
  struct Case {
    int32_t failing;
    std::vector<int32_t> commands;
    std::string lastLine;
  };
  const std::vector<Case> cases = {
      {kAdspGetAPIVersion,
       {kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus, kAdspSetStatus},
       "2|IntelHaswellImpl.cpp|Orvasonic is not enabled on the system, enable it now"},
      // A status that cannot be read is neither looked at nor answered with an enable.
      {kAdspGetStatus,
       {kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus},
       "7|IntelHaswellImpl.cpp|AdspDevice::GetStatus() - return status code: 3"},
      {kAdspSetStatus,
       {kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus, kAdspSetStatus},
       "7|IntelHaswellImpl.cpp|AdspDevice::SetStatus() - return error code: 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    m_Dsp.requests.clear();
    m_Dsp.enabled = 0;
    // The device error surfaces as channel status 3, the number seen in the expected last lines.
    m_Dsp.failures = {{c.failing, halvo::os::kErrorGenFailure}};
    traceLines.clear();
    m_Control.reset();
    // The session connects in every case, since joining the engine state does not depend on the
    // module's answers.
    EXPECT_TRUE(Initialize());
    EXPECT_EQ(m_Dsp.Commands(), c.commands);
    EXPECT_EQ(LinesOf("IntelHaswellImpl.cpp").back(), c.lastLine);
    // A connected object would answer the next Initialize at once and send nothing, so each case
    // needs a new one.
    m_Control.reset();
  }
}

TEST_F(IntelHaswellManageTest, NoDeviceMeansNoSessionAndNothingElse) {
  m_Dsp.present = false;
  // The channel reports the absent device on stderr as well as through its status. Capturing keeps
  // that text out of the test output and lets it be compared exactly.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Initialize());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Failed to find the device\n");
  EXPECT_FALSE(Control().IsConnectionActive());
  EXPECT_THAT(m_Dsp.requests, IsEmpty());
  EXPECT_EQ(Control().LastStatus(), kAdspDeviceNotOpened);
  EXPECT_THAT(LinesOf("IntelHaswellImpl.cpp"),
              ElementsAre("4|IntelHaswellImpl.cpp|m_AdspDevice.Open()...",
                          "7|IntelHaswellImpl.cpp|AdspDevice::Open() - return error code: 2"));
  // Nothing of the embedded control ran: no section was opened.
  EXPECT_THAT(LinesOf("WindowsEmbeddedControl.cpp"), IsEmpty());
}

TEST_F(IntelHaswellManageTest, InitializeOnAConnectedObjectAnswersAtOnce) {
  ASSERT_TRUE(Initialize());
  const size_t sent = m_Dsp.requests.size();
  traceLines.clear();
  EXPECT_TRUE(Initialize());
  EXPECT_EQ(m_Dsp.requests.size(), sent);
  // All sources are checked here, not just one: the connected test comes before the first trace
  // call in Initialize.
  EXPECT_THAT(traceLines, IsEmpty());
}

TEST_F(IntelHaswellManageTest, AfterUninitializeInitializeRunsTheWholeSequenceAgain) {
  ASSERT_TRUE(Initialize());
  traceLines.clear();
  EXPECT_TRUE(Control().Uninitialize());
  EXPECT_FALSE(Control().IsConnectionActive());
  EXPECT_EQ(LinesOf("IntelHaswellImpl.cpp").front(),
            "4|IntelHaswellImpl.cpp|CIntelHaswellManage::Uninitialize()");
  m_Dsp.requests.clear();
  ASSERT_TRUE(Initialize());
  // Uninitialize only leaves the shared state, yet the second Initialize goes through Open again,
  // so the count covers one opening per session.
  EXPECT_EQ(m_Dsp.devicesOpened, 2);
  EXPECT_THAT(m_Dsp.Commands(),
              ElementsAre(kAdspGetAPIVersion, kAdspGetModuleInfo, kAdspGetStatus));
}

// The RNDR_MUTE block wrapped in its request: bytes 4..16 are 2, 1, 0, 12, then the 12-byte block,
// then zeros to the end of the 64017 bytes.
TEST_F(IntelHaswellManageTest, SetParameterSendsTheBlockInTheParameterRequest) {
  ASSERT_TRUE(Initialize());
  m_Dsp.requests.clear();
  traceLines.clear();
  ASSERT_TRUE(Control().SetParameter(2, 1.0));
  ASSERT_EQ(m_Dsp.requests.size(), 1u);
  const SentRequest& r = m_Dsp.requests.front();
  EXPECT_EQ(r.ioControlCode, kAdspIoctlCommand);
  EXPECT_EQ(r.header.command, kAdspSetParameter);
  EXPECT_EQ(r.header.moduleId, 5u);
  EXPECT_EQ(r.header.instance, 1u);
  EXPECT_EQ(r.header.totalSize, 64017u + 16u);
  ASSERT_EQ(r.data.size(), 64017u);

  // The 17 bytes in front of the block. The 12 is a little-endian four-byte size that starts at
  // offset 13, right after a single zero byte at offset 12, so the record has no padding.
  const std::vector<uint8_t> head(r.data.begin(), r.data.begin() + 17);
  EXPECT_THAT(head, ElementsAre(0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 12, 0, 0, 0));
  // The block is the engine's, cut from the shared state the change produced.
  orvasonic::EngineSection engine{};
  // A second engine, apart from the shared one, takes the same change through the engine's own
  // functions. The expected block thus comes from the engine and not from bytes spelled out here.
  Orvasonic3Control_Initialize(&engine.params, &engine.coefs, &engine.states, 48000.0);
  ASSERT_EQ(Orvasonic3Control_SetParameter(&engine.params, &engine.coefs, 2, 1.0), 0);
  uint8_t expected[4096];
  uint32_t blockId = 0;
  // Goes in as the room in the buffer, 4096, and comes back as the bytes written, 12.
  int32_t size = sizeof expected;
  ASSERT_EQ(
      Orvasonic3Control_CreateBinaryCoefficientsArray(&engine.coefs, 2, &blockId, expected, &size),
      0);
  ASSERT_EQ(size, 12);
  EXPECT_EQ(std::memcmp(r.data.data() + 17, expected, 12), 0);
  EXPECT_THAT(std::vector<uint8_t>(r.data.begin() + 17, r.data.begin() + 25),
              ElementsAre(2, 0, 0, 0, 4, 0, 0, 0));
  // The block ends at 17 + 12 = 29. ASSERT stops at the first byte that is not zero; otherwise one
  // stale block could report thousands of failures.
  for (size_t i = 17 + 12; i < r.data.size(); ++i) {
    ASSERT_EQ(r.data[i], 0) << "byte " << i;
  }
  EXPECT_THAT(LinesOf("IntelHaswellImpl.cpp"),
              ElementsAre("4|IntelHaswellImpl.cpp|CIntelHaswellManage::SetParameter(2, 1)",
                          "7|IntelHaswellImpl.cpp|CIntelHaswellManage::SetParameter(...)=1"));
}

// A DSP that tells the channel that commands never write their data, as the simulator's sockets
// do: the session then zeroes only what the last block left behind the next.
class UnwrittenDataDsp : public ScriptedDsp {
 public:
  // Only the command code is declared unwritten; queries still return their replies through the
  // output buffer.
  bool MayWriteOutput(uint32_t code) const override { return code != kAdspIoctlCommand; }
};

// The larger block of a band, then the smaller mute block, and again: every request carries zeros
// behind its block, on a channel that may write the record and on one that never does.
TEST_F(IntelHaswellManageTest, EveryRequestCarriesZerosBehindItsBlock) {
  UnwrittenDataDsp unwritten;
  // The cast gives both list elements one pointer type, without which the list's type cannot be
  // deduced.
  for (ScriptedDsp* dsp : {&m_Dsp, static_cast<ScriptedDsp*>(&unwritten)}) {
    SCOPED_TRACE(dsp == &m_Dsp ? "may write" : "never writes");
    // The object must go before the calls are replaced, and again at the end of the round before
    // they are put back, so that each channel is closed through the interface that opened it.
    m_Control.reset();
    const halvo::os::ScopedDeviceApi api(*dsp);
    ASSERT_TRUE(Initialize());
    struct Change {
      uint32_t id;
      double value;
      uint32_t blockBytes;
    };
    // A 60-byte block fills offsets 17 to 76 and the following 12-byte one only 17 to 28, so 48
    // bytes of the larger block would show if they were not zeroed. Running the pair twice also
    // covers growing back from small to large.
    const Change changes[] = {{42, 3.0, 60}, {2, 1.0, 12}, {42, -3.0, 60}, {2, 0.0, 12}};
    for (const Change& change : changes) {
      dsp->requests.clear();
      ASSERT_TRUE(Control().SetParameter(change.id, change.value));
      ASSERT_EQ(dsp->requests.size(), 1u);
      const std::vector<uint8_t>& data = dsp->requests[0].data;
      ASSERT_EQ(data.size(), kAdspParameterRequestBytes);
      uint32_t blockBytes = 0;
      // Copied out rather than read through a pointer, because the field lies at an unaligned
      // offset in a plain byte vector.
      std::memcpy(&blockBytes, &data[offsetof(AdspParameterRequest, BlockSize)], 4);
      EXPECT_EQ(blockBytes, change.blockBytes);
      const size_t end = offsetof(AdspParameterRequest, Block) + blockBytes;
      for (size_t i = end; i < data.size(); ++i) ASSERT_EQ(data[i], 0) << "byte " << i;
    }
    m_Control.reset();
  }
}

TEST_F(IntelHaswellManageTest, AFailedDeliveryAnswersFalse) {
  ASSERT_TRUE(Initialize());
  m_Dsp.failures = {{kAdspSetParameter, halvo::os::kErrorGenFailure}};
  EXPECT_FALSE(Control().SetParameter(2, 1.0));
  EXPECT_EQ(Control().LastStatus(), kAdspRequestFailed);
  EXPECT_EQ(LinesOf("IntelHaswellImpl.cpp").back(),
            "7|IntelHaswellImpl.cpp|CIntelHaswellManage::SetParameter(...)=0");
  m_Dsp.failures.clear();
  // The same object delivers again without a new Initialize: a failed request does not end the
  // session.
  EXPECT_TRUE(Control().SetParameter(2, 0.0));
  EXPECT_EQ(Control().LastStatus(), kAdspSuccess);
}

TEST_F(IntelHaswellManageTest, NothingIsSentForAChangeTheEngineRefuses) {
  ASSERT_TRUE(Initialize());
  m_Dsp.requests.clear();
  // UpdateEngine answers false, so the && in SetParameter never reaches DeliverBlock.
  EXPECT_FALSE(Control().SetParameter(31, 1.0));  // no parameter has identifier 31
  EXPECT_THAT(m_Dsp.requests, IsEmpty());
}

TEST_F(IntelHaswellManageTest, SetParameterBeforeInitializeSendsNothing) {
  // SetParameter clears the record's block area before anything else, so this call also runs that
  // step on a record that was never allocated.
  EXPECT_FALSE(Control().SetParameter(2, 1.0));
  EXPECT_THAT(m_Dsp.requests, IsEmpty());
}

TEST_F(IntelHaswellManageTest, GetParameterWarnsAndLeavesTheValue) {
  ASSERT_TRUE(Initialize());
  traceLines.clear();
  // 0.5 is exact in binary and %g prints it as "0.5", so both the comparison and the trace text
  // are exact.
  double value = 0.5;
  EXPECT_FALSE(Control().GetParameter(3, &value));
  EXPECT_EQ(value, 0.5);
  // A null pointer is not read; the trace shows the initial text NULL in place of a number.
  EXPECT_FALSE(Control().GetParameter(4, nullptr));
  EXPECT_THAT(
      traceLines,
      ElementsAre(
          "4|IntelHaswellImpl.cpp|CIntelHaswellManage::GetParameter(3, *)",
          "7|IntelHaswellImpl.cpp| Warning: CIntelHaswellManage::GetParameter(_, 0.5)=0 - is not "
          "implemented",
          "4|IntelHaswellImpl.cpp|CIntelHaswellManage::GetParameter(4, *)",
          "7|IntelHaswellImpl.cpp| Warning: CIntelHaswellManage::GetParameter(_, NULL)=0 - is not "
          "implemented"));
}

TEST_F(IntelHaswellManageTest, DestructionThroughTheInterfaceTearsDownInOrder) {
  ASSERT_TRUE(Initialize());
  traceLines.clear();
  // Releasing m_Control leaves it null, so TearDown has nothing to destroy a second time. Deleting
  // through the base type relies on the virtual destructor to reach the derived one.
  std::unique_ptr<CHalvoOrvasonicGeneric> generic(m_Control.release());
  generic.reset();
  const std::vector<std::string> lines = traceLines;
  ASSERT_GE(lines.size(), 2u);
  // The derived destructor traces first and then calls the embedded control's Uninitialize itself,
  // while the channel member is still alive.
  EXPECT_EQ(lines[0], "4|IntelHaswellImpl.cpp|CIntelHaswellManage::Uninitialize()");
  EXPECT_EQ(lines[1], "4|WindowsEmbeddedControl.cpp|CWindowsEmbeddedControl::Uninitialize()");
  // The channel closes its event first, then the device.
  EXPECT_THAT(m_Dsp.closed, ElementsAre(ScriptedDsp::kEvent, ScriptedDsp::kDevice));
}

}  // namespace
