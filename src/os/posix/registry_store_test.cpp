/*
 * Tests that open registry keys from a text file in .reg format on POSIX. An environment variable
 * names the file, and it is consulted at each open, so a test changes the file or the variable,
 * opens again and compares what it reads. The first fixture gives each test a folder and file of
 * its own and is used for value types, buffer sizes and files that cannot be used. The derived
 * fixture dates its files five minutes back, because a file written just now is not kept between
 * opens, and then checks which changes are noticed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "os/registry.h"
#include "os/registry_file.h"
#include "support/temp_directory.h"

namespace halvo::os {
namespace {

namespace fs = std::filesystem;

// The bytes of a hex value are in little-endian order: 00 00 00 00 00 00 e0 3f is the double 0.5.
// Param3 is the same with a ninth byte, one too many for a double, and Param4 has only four.
const std::string kFixture =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
    "\"Debug\"=dword:00000007\r\n"
    "\"OrvasonicOptions\"=dword:00002000\r\n"
    "\"Param2\"=hex:00,00,00,00,00,00,e0,3f\r\n"
    "\"Param3\"=hex:00,00,00,00,00,00,e0,3f,00\r\n"
    "\"Param4\"=hex:00,00,f0,3f\r\n"
    "\"Name\"=\"Orvasonic\"\r\n"
    "\"Big\"=hex(b):01,02,03,04,05,06,07,08\r\n";

// The store file of each test, named by HALVO_REGISTRY while the test runs.
class PosixRegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to be in place before a test opens its first key. The last argument of setenv,
    // 1, replaces a value the process may have inherited.
    store_ = folder_.Path() / "halvo.reg";
    Write(kFixture);
    ASSERT_EQ(setenv(kRegistryFileVariable, store_.c_str(), 1), 0);
  }
  void TearDown() override { unsetenv(kRegistryFileVariable); }
  void Write(const std::string& text) const {
    // The stream is a temporary that ends with this statement, which flushes and closes the file,
    // so the next open finds the complete text.
    std::ofstream(store_, std::ios::binary | std::ios::trunc) << text;
  }

  const halvo::testing::TempDirectory folder_{"halvo-registry"};
  fs::path store_;
};

TEST_F(PosixRegistryStore, ReadsTheGeneralKey) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  ASSERT_TRUE(key.IsOpen());
  uint32_t level = 0;
  // The size goes in as the room in the buffer and comes back as the length of the value, here 4.
  uint32_t size = sizeof level;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"Debug", &level, &size, &type));
  EXPECT_EQ(level, 7u);
  EXPECT_EQ(type, RegType::Dword);
  EXPECT_EQ(size, 4u);
}

TEST_F(PosixRegistryStore, EightByteBufferTakesADoubleAndRefusesNineBytes) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey, true);
  double value = 0.0;
  uint32_t size = sizeof value;
  RegType type = RegType::None;
  // The fixture spells this name Param2: value names are matched without regard to case.
  ASSERT_TRUE(key.QueryValue(u"param2", &value, &size, &type));
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(type, RegType::Binary);

  value = 0.0;
  // The previous call stored a length in size, so the room is stated anew before the next query.
  // After the refusal below it holds 9, which is more than the double has.
  size = sizeof value;
  EXPECT_FALSE(key.QueryValue(u"Param3", &value, &size, &type));
  // A refused query still reports the length the value needs.
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(value, 0.0) << "the store writes nothing into a buffer it refuses";

  // Four bytes fill the low-order half of the double; the rest stays as the caller left it.
  size = sizeof value;
  ASSERT_TRUE(key.QueryValue(u"Param4", &value, &size, &type));
  EXPECT_EQ(size, 4u);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);
  // Param4 is 00 00 f0 3f, so F0 lands in byte 2 and 3F in byte 3. Byte 7 is still zero from the
  // 0.0 assigned above.
  EXPECT_EQ(bytes[2], 0xF0);
  EXPECT_EQ(bytes[3], 0x3F);
  EXPECT_EQ(bytes[7], 0x00);
}

TEST_F(PosixRegistryStore, StringsCarryTheirTerminator) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  char16_t text[16] = {};
  uint32_t size = sizeof text;
  RegType type = RegType::None;
  ASSERT_TRUE(key.QueryValue(u"Name", text, &size, &type));
  EXPECT_EQ(type, RegType::String);
  // Nine characters and the terminator make ten units of two bytes, so 20 bytes of the 32 in the
  // buffer.
  EXPECT_EQ(size, sizeof(u"Orvasonic"));
  EXPECT_EQ(std::u16string(text), u"Orvasonic");
}

TEST_F(PosixRegistryStore, FourByteBufferRefusesAQword) {
  const RegistryKey key = RegistryKey::OpenLocalMachine(kGeneralKey);
  uint32_t options = 0;
  uint32_t size = sizeof options;
  RegType type = RegType::None;
  // Eight bytes do not fit into four, yet the length and the type are both reported, so a caller
  // can tell why it was refused.
  EXPECT_FALSE(key.QueryValue(u"Big", &options, &size, &type));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(type, RegType::Qword);
}

TEST_F(PosixRegistryStore, ChangesTakeEffectAtTheNextOpen) {
  const RegistryKey before = RegistryKey::OpenLocalMachine(kGeneralKey);
  Write(
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
      "\"Debug\"=dword:00000003\r\n");
  uint32_t level = 0;
  uint32_t size = sizeof level;
  // The file already says 3 here, but this key was opened before the rewrite.
  ASSERT_TRUE(before.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 7u) << "an open key keeps what it was opened with";

  const RegistryKey after = RegistryKey::OpenLocalMachine(kGeneralKey);
  size = sizeof level;
  ASSERT_TRUE(after.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 3u);
  // The new text has no Name, so nothing of the earlier read may show through in the new key.
  EXPECT_FALSE(after.QueryValue(u"Name", nullptr, nullptr, nullptr));
}

TEST_F(PosixRegistryStore, KeysOfTheFileOnlyOpen) {
  // The file has a section for the General key only; its parent keys open as well, and the
  // lower-case spelling finds them.
  EXPECT_TRUE(RegistryKey::OpenLocalMachine(u"software\\halvo audio").IsOpen());
  EXPECT_TRUE(RegistryKey::OpenLocalMachine(nullptr).IsOpen()) << "the root";
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(u"SOFTWARE\\Halvo Audio\\Other").IsOpen());
}

TEST_F(PosixRegistryStore, UnusableFilesOpenNoKey) {
  // The device case matters for more than its result: reading /dev/zero never reaches an end, so
  // an open that simply read on would not return.
  const struct {
    const char* what;
    fs::path path;
  } unusable[] = {
      {"missing file", folder_.Path() / "missing.reg"},
      {"missing folder", folder_.Path() / "missing" / "halvo.reg"},
      {"a folder", folder_.Path()},
      {"a character device", "/dev/zero"},
  };
  for (const auto& u : unusable) {
    ASSERT_EQ(setenv(kRegistryFileVariable, u.path.c_str(), 1), 0);
    EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen()) << u.what;
  }
}

TEST_F(PosixRegistryStore, FileAboveTheBoundOpensNoKey) {
  std::string text = kFixture;
  // The fixture ends with a line break, so the padding forms one long comment line and the text
  // stays well formed. Only its size, one byte above the bound, is left as a reason to refuse it.
  text.resize(kMaxRegFileBytes + 1, ';');
  Write(text);
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen());
}

// A file that was not written just now is read once and kept; every kind of change to it is still
// seen at the next open: a rewrite (also one of the same size whose modification time is put
// back), a file renamed into its place, its removal, another file named, another key asked for.
class PosixRegistryStoreChanges : public PosixRegistryStore {
 protected:
  static std::string WithDebug(char digit) {
    std::string text = kFixture;
    // "dword:" takes 6 characters and the number 8, so offset 13 is the last digit. Exchanging one
    // digit keeps the file size the same, which the tests of kept files rely on.
    text[text.find("dword:00000007") + 13] = digit;
    return text;
  }

  // The file dated back, as a configuration file that was written a while ago.
  static void DateBack(const fs::path& file, fs::file_time_type when) {
    fs::last_write_time(file, when);
  }

  // Opens the key afresh on each call. The value 0xFFFFFFFF stands for a key that did not open as
  // well as for one without Debug, so a test that must tell these apart asks IsOpen too.
  static uint32_t Debug(const char16_t* subKey = kGeneralKey) {
    const RegistryKey key = RegistryKey::OpenLocalMachine(subKey);
    uint32_t level = 0;
    uint32_t size = sizeof level;
    return key.QueryValue(u"Debug", &level, &size, nullptr) ? level : 0xFFFFFFFFu;
  }
};

TEST_F(PosixRegistryStoreChanges, EveryChangeOfAKeptFileIsSeenAtTheNextOpen) {
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  const struct {
    const char* what;
    std::function<void(const fs::path& store, const fs::path& folder)> change;
    uint32_t expected;
  } cases[] = {
      {"a rewrite of the same size, its time put back",
       [&](const fs::path& store, const fs::path&) {
         // The size and the modification time both end up as they were at the kept read, so
         // comparing these two alone would miss the change and give 7.
         std::ofstream(store, std::ios::binary | std::ios::trunc) << WithDebug('3');
         DateBack(store, old);
       },
       3},
      {"a rewrite",
       [&](const fs::path& store, const fs::path&) {
         std::ofstream(store, std::ios::binary | std::ios::trunc) << WithDebug('4');
       },
       4},
      {"another file renamed into its place, of the same size and time",
       [&](const fs::path& store, const fs::path& folder) {
         const fs::path other = folder / "other.reg";
         std::ofstream(other, std::ios::binary) << WithDebug('5');
         DateBack(other, old);
         // The rename puts a different file under the old name, with equal size and time, so only
         // the identity or content of the file differs.
         fs::rename(other, store);
       },
       5},
      {"its removal", [&](const fs::path& store, const fs::path&) { fs::remove(store); },
       0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    // Each case starts again from the fixture, whatever the case before it left under this name.
    Write(kFixture);
    DateBack(store_, old);
    ASSERT_EQ(Debug(), 7u) << c.what;
    // The second open is what makes the case meaningful: the change below then meets a file that
    // has been read and found unchanged.
    ASSERT_EQ(Debug(), 7u) << c.what << ": kept";
    c.change(store_, folder_.Path());
    EXPECT_EQ(Debug(), c.expected) << c.what;
  }
}

TEST_F(PosixRegistryStoreChanges, AnotherFileOrKeyIsReadForItself) {
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  DateBack(store_, old);
  ASSERT_EQ(Debug(), 7u);
  const fs::path other = folder_.Path() / "other.reg";
  std::ofstream(other, std::ios::binary) << WithDebug('6');
  DateBack(other, old);
  ASSERT_EQ(setenv(kRegistryFileVariable, other.c_str(), 1), 0);
  EXPECT_EQ(Debug(), 6u);
  EXPECT_EQ(Debug(u"SOFTWARE\\Halvo Audio"), 0xFFFFFFFFu) << "open, but without the value";
  EXPECT_TRUE(RegistryKey::OpenLocalMachine(u"SOFTWARE\\Halvo Audio").IsOpen());
  EXPECT_FALSE(RegistryKey::OpenLocalMachine(u"SOFTWARE\\Other").IsOpen());
  // Neither the other key nor the failed open just above may disturb what this key gives.
  EXPECT_EQ(Debug(), 6u);
  ASSERT_EQ(setenv(kRegistryFileVariable, store_.c_str(), 1), 0);
  EXPECT_EQ(Debug(), 7u);
}

TEST_F(PosixRegistryStoreChanges, AnOpenKeyOutlivesTheReadThatReplacedIt) {
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  DateBack(store_, old);
  const RegistryKey first = RegistryKey::OpenLocalMachine(kGeneralKey);
  Write(WithDebug('2'));
  // One minute earlier than before, so the rewrite differs from the kept read in its time as well
  // as its content.
  DateBack(store_, old - std::chrono::minutes(1));
  EXPECT_EQ(Debug(), 2u);
  uint32_t level = 0;
  uint32_t size = sizeof level;
  // Debug() above has replaced the kept content with the new one, and the first key must still
  // hold its own.
  ASSERT_TRUE(first.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 7u);
}

TEST_F(PosixRegistryStoreChanges, AReadScopeLooksAtTheFileOnceAndTheNextOpenAfterItSeesAChange) {
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  DateBack(store_, old);
  const fs::path other = folder_.Path() / "other.reg";
  std::ofstream(other, std::ios::binary) << WithDebug('6');
  DateBack(other, old);
  {
    const RegistryReadScope scope;
    ASSERT_EQ(Debug(), 7u);
    Write(WithDebug('3'));
    DateBack(store_, old - std::chrono::minutes(1));
    // The file holds 3 by now; within the scope the first look at it still counts, so the answer
    // stays 7.
    EXPECT_EQ(Debug(), 7u) << "looked at again within the scope";
    ASSERT_EQ(setenv(kRegistryFileVariable, other.c_str(), 1), 0);
    EXPECT_EQ(Debug(), 6u) << "another file is looked at for itself";
    ASSERT_EQ(setenv(kRegistryFileVariable, store_.c_str(), 1), 0);
    {
      const RegistryReadScope inner;
      // The scope remembers its look at one file only. Reading the other file displaced the look
      // at this one, so it is examined again and the 3 written earlier appears.
      EXPECT_EQ(Debug(), 3u) << "the scope's look was at the other file last";
    }
  }
  Write(WithDebug('4'));
  DateBack(store_, old - std::chrono::minutes(2));
  EXPECT_EQ(Debug(), 4u) << "the change was not seen after the scope";
}

TEST_F(PosixRegistryStore, EmptyVariableMeansTheDefaultFile) {
  ASSERT_EQ(setenv(kRegistryFileVariable, "", 1), 0);
  // Where the machine has a default file, its content is unknown to the test, so nothing is
  // expected of it.
  const bool defaultHasKey = fs::exists(kDefaultRegistryFile);
  if (!defaultHasKey) {
    EXPECT_FALSE(RegistryKey::OpenLocalMachine(kGeneralKey).IsOpen());
  }
}

}  // namespace
}  // namespace halvo::os
