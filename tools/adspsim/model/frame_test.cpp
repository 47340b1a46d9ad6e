/*
 * Pins the prefix layout byte by byte, the rules for which side carries the data, and the exact
 * text of a log line. The literal bytes and strings matter because a round trip alone would still
 * pass if encoder and decoder changed together.
 */
#include "adspsim/model/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adspsim {
namespace {

TEST(Frame, PrefixRoundTrips) {
  FramePrefix prefix;
  prefix.ioControlCode = ADSPSIM_IOCTL_COMMAND;
  // Each header byte holds its own index, so a shifted or reordered copy shows up: index 0 must
  // land at byte 4 and index 15 at byte 19.
  for (std::size_t i = 0; i < prefix.header.size(); ++i) prefix.header[i] = static_cast<uint8_t>(i);
  prefix.dataBytes = 64017;
  const PrefixBytes bytes = EncodePrefix(prefix);
  EXPECT_EQ(bytes[0], 0xDE);
  EXPECT_EQ(bytes[1], 0xE5);
  EXPECT_EQ(bytes[2], 0x22);
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[19], 15);
  EXPECT_EQ(bytes[20], 0x11);  // 64017 = 0xFA11
  EXPECT_EQ(bytes[21], 0xFA);
  const FramePrefix decoded = DecodePrefix(bytes);
  EXPECT_EQ(decoded.ioControlCode, prefix.ioControlCode);
  EXPECT_EQ(decoded.header, prefix.header);
  EXPECT_EQ(decoded.dataBytes, prefix.dataBytes);
}

TEST(Frame, DataTravelsWithCommandsAndWithSuccessfulAnswersToEverythingElse) {
  EXPECT_TRUE(RequestCarriesData(ADSPSIM_IOCTL_COMMAND));
  EXPECT_FALSE(RequestCarriesData(ADSPSIM_IOCTL_QUERY));
  EXPECT_FALSE(RequestCarriesData(ADSPSIM_CONTROL_DUMP));
  EXPECT_TRUE(AnswerCarriesData(ADSPSIM_IOCTL_QUERY, 0));
  EXPECT_TRUE(AnswerCarriesData(ADSPSIM_CONTROL_DUMP, 0));
  // Any status other than 0 suppresses the answer's data; a command's answer has none even on
  // success.
  EXPECT_FALSE(AnswerCarriesData(ADSPSIM_IOCTL_QUERY, 87));
  EXPECT_FALSE(AnswerCarriesData(ADSPSIM_IOCTL_COMMAND, 0));
}

TEST(Frame, LogLineNamesTheHeaderFieldsAndTheDataInHex) {
  FramePrefix prefix;
  prefix.ioControlCode = ADSPSIM_IOCTL_COMMAND;
  // Four little-endian fields: module 5, instance 1, command 13 and total size 22, which equals
  // the 16 header bytes plus the 6 data bytes.
  prefix.header = {5, 0, 0, 0, 1, 0, 0, 0, 13, 0, 0, 0, 22, 0, 0, 0};
  prefix.dataBytes = 6;
  const std::vector<uint8_t> data = {0, 0, 0, 0, 1, 0xAB};
  EXPECT_EQ(FormatLogLine(prefix, data.data(), data.size(), 0),
            "{\"ioctl\": 2287070, \"module\": 5, \"instance\": 1, \"command\": 13, "
            "\"total_size\": 22, \"status\": 0, \"data\": \"0000000001ab\", \"reply\": \"\"}\n");

  prefix.ioControlCode = ADSPSIM_IOCTL_QUERY;
  // Byte 8 is the low byte of the command field, so the command changes from 13 to 12. With the
  // query code the same data moves from "data" to "reply".
  prefix.header[8] = 12;
  EXPECT_EQ(FormatLogLine(prefix, data.data(), data.size(), 0),
            "{\"ioctl\": 2287066, \"module\": 5, \"instance\": 1, \"command\": 12, "
            "\"total_size\": 22, \"status\": 0, \"data\": \"\", \"reply\": \"0000000001ab\"}\n");
  // The same query with a failing status logs neither field, although data is still passed in.
  EXPECT_EQ(FormatLogLine(prefix, data.data(), data.size(), 87),
            "{\"ioctl\": 2287066, \"module\": 5, \"instance\": 1, \"command\": 12, "
            "\"total_size\": 22, \"status\": 87, \"data\": \"\", \"reply\": \"\"}\n");
}

}  // namespace
}  // namespace adspsim
