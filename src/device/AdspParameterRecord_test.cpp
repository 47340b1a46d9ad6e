// The kept SetParameter record against a scripted DSP: every request it sends carries exactly the
// head, the block and zeros to the end, whatever the requests before it were, whether the channel
// writes its data buffers and whether they failed.
#include "device/AdspParameterRecord.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/scripted_dsp.h"

namespace {

namespace os = halvo::os;
using halvo::fake::ScriptedDsp;

constexpr uint8_t kScribble = 0xA5;

// What a request may do to the record beyond carrying it.
enum class Outcome {
  kCarried,          // delivered; the driver leaves the data as it is
  kWrittenOver,      // delivered; the driver writes all over the data, as METHOD_OUT_DIRECT lets it
  kFailedWritingIt,  // fails after the driver wrote part of the data
  kTimedOutWritingIt  // runs out of time; the driver wrote the data before it let the request go
};

// A DSP that may write into a command's data, as a driver may. `declaresDataUnwritten` makes it
// tell the channel that commands never write their data, as the simulator's sockets do; it then
// writes only into requests that fail, which is what the record must not trust either.
class WritingDsp : public ScriptedDsp {
 public:
  bool declaresDataUnwritten = false;
  Outcome next = Outcome::kCarried;

  uint32_t IoControl(os::NativeHandle device, uint32_t code, const void* input, uint32_t inputBytes,
                     void* output, uint32_t outputBytes,
                     os::OverlappedRecord* overlapped) override {
    failures.clear();
    if (next == Outcome::kFailedWritingIt) failures[kAdspSetParameter] = os::kErrorGenFailure;
    const uint32_t issued =
        ScriptedDsp::IoControl(device, code, input, inputBytes, output, outputBytes, overlapped);
    if (next == Outcome::kFailedWritingIt) std::memset(output, kScribble, outputBytes / 2);
    if (next == Outcome::kWrittenOver || next == Outcome::kTimedOutWritingIt)
      std::memset(output, kScribble, outputBytes);
    return issued;
  }
  uint32_t WaitEvent(os::NativeHandle, uint32_t) override {
    return next == Outcome::kTimedOutWritingIt ? os::kErrorTimeout : os::kErrorSuccess;
  }
  uint32_t CancelRequest(os::NativeHandle, os::OverlappedRecord*) override {
    return os::kErrorOperationAborted;
  }
  bool MayWriteOutput(uint32_t code) const override {
    return !(declaresDataUnwritten && code == kAdspIoctlCommand);
  }
};

std::vector<uint8_t> Block(uint32_t bytes, uint8_t seed) {
  std::vector<uint8_t> block(bytes);
  for (uint32_t i = 0; i < bytes; ++i) block[i] = static_cast<uint8_t>((i * 7 + seed) | 1);
  return block;
}

// The bytes the driver must see for `block` as block `blockId`.
std::vector<uint8_t> ExpectedRecord(uint32_t blockId, const std::vector<uint8_t>& block) {
  std::vector<uint8_t> record(kAdspParameterRequestBytes, 0);
  const auto size = static_cast<uint32_t>(block.size());
  std::memcpy(&record[offsetof(AdspParameterRequest, BlockId)], &blockId, sizeof blockId);
  record[offsetof(AdspParameterRequest, One)] = 1;
  std::memcpy(&record[offsetof(AdspParameterRequest, BlockSize)], &size, sizeof size);
  std::memcpy(&record[offsetof(AdspParameterRequest, Block)], block.data(), block.size());
  return record;
}

// The first byte where the two records differ, as text, or "" when they are equal.
std::string FirstDifference(const std::vector<uint8_t>& sent, const std::vector<uint8_t>& want) {
  if (sent.size() != want.size()) return "size " + std::to_string(sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != want[i])
      return "byte " + std::to_string(i) + " is " + std::to_string(sent[i]) + ", not " +
             std::to_string(want[i]);
  }
  return "";
}

class AdspParameterRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(m_Device.Open(), kAdspSuccess);
    ASSERT_TRUE(m_Record.Allocate());
  }

  WritingDsp m_Dsp;
  os::ScopedDeviceApi m_Api{m_Dsp};
  AdspDevice m_Device;  // made after the fake is in force
  AdspParameterRecord m_Record;
  AdspRequestHeader m_Header{5, 1, 0, 0};
};

TEST_F(AdspParameterRecordTest, EveryRequestCarriesItsBlockAndZerosToTheEnd) {
  struct Step {
    uint32_t blockBytes;
    Outcome outcome;
  };
  struct Case {
    const char* name;
    bool declaresDataUnwritten;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"shrinking and growing blocks on a channel that never writes the record",
       true,
       {{4096, Outcome::kCarried},
        {12, Outcome::kCarried},
        {60, Outcome::kCarried},
        {1, Outcome::kCarried},
        {kAdspBlockAreaBytes, Outcome::kCarried},
        {12, Outcome::kCarried}}},
      {"a channel whose driver writes all over the record",
       false,
       {{60, Outcome::kWrittenOver},
        {12, Outcome::kWrittenOver},
        {12, Outcome::kCarried},
        {4096, Outcome::kWrittenOver},
        {60, Outcome::kCarried}}},
      {"a failed request on a channel that never writes the record",
       true,
       {{60, Outcome::kCarried},
        {12, Outcome::kFailedWritingIt},
        {12, Outcome::kCarried},
        {8, Outcome::kCarried}}},
      {"a request that ran out of time",
       true,
       {{12, Outcome::kTimedOutWritingIt}, {12, Outcome::kCarried}, {4, Outcome::kCarried}}},
  };
  // Each sequence with Send zeroing what is left, and with the caller clearing it first.
  for (const bool clearedFirst : {false, true}) {
    SCOPED_TRACE(clearedFirst ? "cleared first" : "left to Send");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      m_Dsp.declaresDataUnwritten = c.declaresDataUnwritten;
      uint8_t seed = 3;
      for (const Step& step : c.steps) {
        SCOPED_TRACE(step.blockBytes);
        const std::vector<uint8_t> block = Block(step.blockBytes, seed);
        const uint32_t blockId = seed++;
        m_Dsp.next = step.outcome;
        m_Dsp.requests.clear();
        if (clearedFirst) m_Record.ClearBlockArea();
        const int32_t result =
            m_Record.Send(m_Device, m_Header, blockId, block.data(), step.blockBytes);
        const bool delivered =
            step.outcome == Outcome::kCarried || step.outcome == Outcome::kWrittenOver;
        EXPECT_EQ(result, delivered ? kAdspSuccess : kAdspRequestFailed);
        ASSERT_EQ(m_Dsp.requests.size(), 1u);
        EXPECT_EQ(m_Dsp.requests[0].header.command, kAdspSetParameter);
        EXPECT_EQ(FirstDifference(m_Dsp.requests[0].data, ExpectedRecord(blockId, block)), "");
      }
    }
  }
}

TEST_F(AdspParameterRecordTest, NothingIsSentWithoutARecordOrForABlockThatDoesNotFit) {
  const std::vector<uint8_t> block = Block(kAdspBlockAreaBytes + 1, 1);
  AdspParameterRecord unallocated;
  EXPECT_EQ(unallocated.Send(m_Device, m_Header, 2, block.data(), 12), kAdspRequestFailed);
  EXPECT_EQ(unallocated.Record(), nullptr);
  EXPECT_EQ(m_Record.Send(m_Device, m_Header, 2, block.data(), 0), kAdspRequestFailed);
  EXPECT_EQ(m_Record.Send(m_Device, m_Header, 2, nullptr, 12), kAdspRequestFailed);
  EXPECT_EQ(m_Record.Send(m_Device, m_Header, 2, block.data(), kAdspBlockAreaBytes + 1),
            kAdspRequestFailed);
  EXPECT_TRUE(m_Dsp.requests.empty());
  // The largest block that fits fills the area to its last byte.
  EXPECT_EQ(m_Record.Send(m_Device, m_Header, 2, block.data(), kAdspBlockAreaBytes), kAdspSuccess);
  ASSERT_EQ(m_Dsp.requests.size(), 1u);
  EXPECT_EQ(m_Dsp.requests[0].data.back(), block[kAdspBlockAreaBytes - 1]);
}

TEST_F(AdspParameterRecordTest, AllocateKeepsARecordItHolds) {
  const std::vector<uint8_t> block = Block(12, 9);
  ASSERT_EQ(m_Record.Send(m_Device, m_Header, 2, block.data(), 12), kAdspSuccess);
  const AdspParameterRequest* held = m_Record.Record();
  EXPECT_TRUE(m_Record.Allocate());
  EXPECT_EQ(m_Record.Record(), held);
}

}  // namespace
