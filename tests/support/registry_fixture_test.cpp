/*
 * Installs registry texts through ScopedRegistryFixture and checks what os::RegistryKey then
 * returns, byte for byte. Each row of kCases holds a text, the value name to look up and the type
 * and bytes expected back; Read opens the key anew for each row and gives the result in the same
 * form, so the two can be compared directly. A fixture has to be alive while its values are read,
 * which is why the tests hold it in a local variable. The RegText tests need no registry: they
 * compare the text builders and the key list with literal strings.
 */
#include "support/registry_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "os/registry.h"

namespace halvo::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays the text out as the registry stores a string: UTF-16 with the low byte of each unit first.
// U+00E9, for example, becomes E9 00.
Bytes StringBytes(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  // The terminating zero unit belongs to the stored data and counts in its size, so u"def" gives 8
  // bytes, not 6.
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// The data is the raw stored form, lowest byte first: the dword 0x2000 is 00 20 00 00, and the
// double 0.5 (0x3FE0000000000000) ends in E0 3F.
struct Expected {
  os::RegType type;
  Bytes data;
};

struct FixtureCase {
  const char* what;
  std::string text;
  // The name to look up, which may differ in case from the one in the text, as lookups ignore
  // case; an empty name asks for the key's default value.
  const char16_t* name;
  std::optional<Expected> expected;  // none: the value is missing
};

// A key that does not open and a value that cannot be queried both give nullopt, so a row that
// expects nothing does not tell the two apart.
std::optional<Expected> Read(const char16_t* name) {
  const os::RegistryKey key = os::RegistryKey::OpenLocalMachine(os::kGeneralKey);
  if (!key.IsOpen()) {
    return std::nullopt;
  }
  Bytes data(256);
  // Goes in as the capacity of the buffer and comes back as the length of the value.
  uint32_t size = static_cast<uint32_t>(data.size());
  os::RegType type = os::RegType::None;
  if (!key.QueryValue(name, data.data(), &size, &type)) {
    return std::nullopt;
  }
  // Without the cut, the unused rest of the 256 bytes would take part in the comparison.
  data.resize(size);
  return Expected{type, data};
}

// Has to be defined before kCases, whose rows are built from it: objects of one source file are
// initialised in the order of their definitions. Under this header the bytes of hex(2) are narrow
// characters, so 41,42,00 is expected back as 41 00 42 00 00 00.
const std::string kAnsiGeneral = std::string("REGEDIT4\r\n\r\n") + kGeneralKeyHeader;

// One fixture text serves both targets: natively the POSIX store reads it, under Wine regedit
// imports it into the real registry, and the same values come out of os::RegistryKey.
const FixtureCase kCases[] = {
    {"dword", GeneralKeyRegText(RegDwordLine("Debug", 7)), u"Debug",
     Expected{os::RegType::Dword, {7, 0, 0, 0}}},
    {"dword of few digits", GeneralKeyRegText("\"Debug\"=dword:2000\r\n"), u"debug",
     Expected{os::RegType::Dword, {0x00, 0x20, 0, 0}}},
    {"double as binary", GeneralKeyRegText(RegDoubleLine("Param2", 0.5)), u"Param2",
     Expected{os::RegType::Binary, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}}},
    {"string with escapes and non-ASCII text",
     GeneralKeyRegText(RegStringLine("Text", "a \"b\" C:\\x caf\xC3\xA9")), u"Text",
     Expected{os::RegType::String, StringBytes(u"a \"b\" C:\\x caf\u00E9")}},
    {"default value", GeneralKeyRegText("@=\"def\"\r\n"), u"",
     Expected{os::RegType::String, StringBytes(u"def")}},
    {"qword", GeneralKeyRegText("\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n"), u"Q",
     Expected{os::RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
    {"hex continued over lines with a comment line",
     GeneralKeyRegText("\"B\"=hex:01,02,\\\r\n; between\r\n  03,04 ; after\r\n"), u"B",
     Expected{os::RegType::Binary, {1, 2, 3, 4}}},
    {"deleted value", GeneralKeyRegText(RegDwordLine("Debug", 7) + RegDeleteValueLine("DEBUG")),
     u"Debug", std::nullopt},
    {"key deleted and named again",
     GeneralKeyRegText(RegDwordLine("Old", 1)) +
         "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic]\r\n" + kGeneralKeyHeader +
         RegDwordLine("New", 2),
     u"Old", std::nullopt},
    {"value after the key was named again",
     GeneralKeyRegText(RegDwordLine("Old", 1)) +
         "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic]\r\n" + kGeneralKeyHeader +
         RegDwordLine("New", 2),
     u"New", Expected{os::RegType::Dword, {2, 0, 0, 0}}},
    {"lower-case header and names",
     std::string(kRegFileHeader) +
         "[hkey_local_machine\\software\\halvo audio\\orvasonic\\general]\r\n\"debug\"=dword:3\r\n",
     u"DEBUG", Expected{os::RegType::Dword, {3, 0, 0, 0}}},
    {"malformed lines around a good one",
     GeneralKeyRegText("garbage\r\n\"A\"=dword:123456789\r\n" + RegDwordLine("Debug", 4) +
                       "\"C\"=\r\n"),
     u"Debug", Expected{os::RegType::Dword, {4, 0, 0, 0}}},
    {"malformed value", GeneralKeyRegText("\"A\"=dword:123456789\r\n"), u"A", std::nullopt},
    {"REGEDIT4 dword", kAnsiGeneral + "\"Debug\"=dword:00000007\r\n", u"Debug",
     Expected{os::RegType::Dword, {7, 0, 0, 0}}},
    {"REGEDIT4 expandable string is widened", kAnsiGeneral + "\"E\"=hex(2):41,42,00\r\n", u"E",
     Expected{os::RegType::ExpandString, {0x41, 0, 0x42, 0, 0, 0}}},
};

TEST(ScopedRegistryFixture, SameValuesOnEveryTarget) {
  for (const FixtureCase& c : kCases) {
    // Declared inside the loop, so that one row's fixture is gone before the next row installs its
    // own.
    const ScopedRegistryFixture fixture(c.text);
    const std::optional<Expected> read = Read(c.name);
    // An assertion rather than an expectation: once both sides are known to agree on presence, the
    // block below may dereference c.expected after testing read alone.
    ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.what;
    if (read) {
      EXPECT_EQ(read->type, c.expected->type) << c.what;
      EXPECT_EQ(read->data, c.expected->data) << c.what;
    }
  }
}

TEST(ScopedRegistryFixture, KeysGoWithTheFixture) {
  const ScopedRegistryFixture empty(kRegFileHeader);  // names no key: a registry without ours
  {
    // The inner block ends this fixture's life before the last check, while `empty` is still
    // installed.
    const ScopedRegistryFixture fixture(GeneralKeyRegText(RegDwordLine("Debug", 7)));
    EXPECT_TRUE(os::RegistryKey::OpenLocalMachine(os::kGeneralKey).IsOpen());
    EXPECT_TRUE(std::filesystem::exists(fixture.File()));
  }
  EXPECT_FALSE(os::RegistryKey::OpenLocalMachine(os::kGeneralKey).IsOpen());
}

TEST(ScopedRegistryFixture, KeyOpenedEarlierKeepsItsValues) {
  const ScopedRegistryFixture first(GeneralKeyRegText(RegDwordLine("Debug", 7)));
  const os::RegistryKey key = os::RegistryKey::OpenLocalMachine(os::kGeneralKey);
  ASSERT_TRUE(key.IsOpen());
  uint32_t level = 0;
  // The capacity passed in is the four bytes of a dword; the null last argument means the type is
  // not asked for.
  uint32_t size = sizeof level;
  ASSERT_TRUE(key.QueryValue(u"Debug", &level, &size, nullptr));
  EXPECT_EQ(level, 7u);
}

TEST(RegText, BuildsLinesAsRegeditWritesThem) {
  // The number is padded to eight hex digits.
  EXPECT_EQ(RegDwordLine("Debug", 0x2000), "\"Debug\"=dword:00002000\r\n");
  // 1.0 is 0x3FF0000000000000; written from the lowest byte up, f0,3f come last.
  EXPECT_EQ(RegDoubleLine("Param2", 1.0), "\"Param2\"=hex:00,00,00,00,00,00,f0,3f\r\n");
  // C++ has no arrays of length zero, so a span of length 0 over one element stands for empty
  // data.
  const uint8_t none[1] = {};
  EXPECT_EQ(RegBinaryLine("B", std::span<const uint8_t>(none, 0)), "\"B\"=hex:\r\n");
  // Quotes and backslashes are escaped in the name as well as in the data.
  EXPECT_EQ(RegStringLine("a\"b", "C:\\x"), "\"a\\\"b\"=\"C:\\\\x\"\r\n");
  EXPECT_EQ(RegDeleteValueLine("Debug"), "\"Debug\"=-\r\n");
  EXPECT_EQ(GeneralKeyRegText(""),
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n");
}

TEST(RegText, ListsTheKeysItNames) {
  // The list is expected in text order and without brackets. The deletion of B is left out, while
  // C counts in spite of the spaces around it and its bare line feed.
  const std::string text = std::string(kRegFileHeader) +
                           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n"
                           "\"x\"=dword:1\r\n"
                           "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\r\n"
                           "  [HKEY_LOCAL_MACHINE\\SOFTWARE\\C]  \n";
  EXPECT_EQ(RegTextKeys(text), (std::vector<std::string>{"HKEY_LOCAL_MACHINE\\SOFTWARE\\A",
                                                         "HKEY_LOCAL_MACHINE\\SOFTWARE\\C"}));
}

}  // namespace
}  // namespace halvo::testing
