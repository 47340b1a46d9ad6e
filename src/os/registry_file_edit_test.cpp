/*
 * Runs SetRegFileBinaryValues on small files built in memory and judges the edited bytes. Where
 * the layout matters a test compares the whole output text; elsewhere it reads the result back
 * through ReadRegFileKey, so the edit and the reader have to agree. The same Param14 value goes
 * into the General key throughout, which leaves the input file as the difference between the
 * cases.
 */
#include "os/registry_file_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/registry.h"
#include "os/registry_file.h"
#include "os/text.h"

namespace halvo::os {
namespace {

using Bytes = std::vector<uint8_t>;

// Ends in CR LF, so a test that puts it after an LF first line gets a file of mixed line ends.
const std::string kGeneralHeader =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";

Bytes FileBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

const std::vector<RegBinaryValue> kParam14 = {{u"Param14", {0, 0, 0, 0, 0, 0, 0x18, 0xc0}}};

// Gives empty data for a missing value, for one of another type and for an empty binary alike, so
// it can only confirm data that is not empty.
std::vector<uint8_t> ValueOf(const Bytes& file, std::u16string_view name) {
  const RegFileKey key = ReadRegFileKey(file, kGeneralKey);
  const RegFileValue* value = key.Find(name);
  return value != nullptr && value->type == RegType::Binary ? value->data : std::vector<uint8_t>{};
}

TEST(RegistryFileEdit, AnEmptyFileBecomesOneThatHoldsTheValues) {
  // There is no first line to take a line ending from, and the expected text shows LF being used.
  const RegFileEdit edit = SetRegFileBinaryValues({}, kGeneralKey, kParam14);
  ASSERT_TRUE(edit.ok) << edit.error;
  EXPECT_EQ(Text(edit.file),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\n"
            "\"Param14\"=hex:00,00,00,00,00,00,18,c0\n");
  EXPECT_EQ(ValueOf(edit.file, u"Param14"), kParam14[0].data);
}

TEST(RegistryFileEdit, ReplacesOnlyTheValuesItSetsAndKeepsEveryOtherByte) {
  // The old assignment is spelled param14 and runs over two lines, and both lines have to go. The
  // Param14 of the Other key must stay. As the file ends in that other section, the new value
  // needs its own header after a blank line.
  const std::string before = "Windows Registry Editor Version 5.00\r\n\r\n; kept comment\r\n" +
                             kGeneralHeader +
                             "\"Debug\"=dword:00000007\r\n"
                             "\"param14\"=hex:00,00,00,00,\\\r\n"
                             "  00,00,24,40\r\n"
                             "\"Param15\"=hex:01\r\n"
                             "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
                             "\"Param14\"=hex:07\r\n";
  const RegFileEdit edit = SetRegFileBinaryValues(FileBytes(before), kGeneralKey, kParam14);
  ASSERT_TRUE(edit.ok) << edit.error;
  const std::string expected = "Windows Registry Editor Version 5.00\r\n\r\n; kept comment\r\n" +
                               kGeneralHeader +
                               "\"Debug\"=dword:00000007\r\n"
                               "\"Param15\"=hex:01\r\n"
                               "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
                               "\"Param14\"=hex:07\r\n"
                               "\r\n" +
                               kGeneralHeader + "\"Param14\"=hex:00,00,00,00,00,00,18,c0\r\n";
  EXPECT_EQ(Text(edit.file), expected);
  EXPECT_EQ(ValueOf(edit.file, u"Param14"), kParam14[0].data);
  EXPECT_EQ(ValueOf(edit.file, u"Param15"), std::vector<uint8_t>{1});
}

TEST(RegistryFileEdit, AppendsToTheKeysSectionWhenTheFileEndsWithIt) {
  // The header still names the General key despite its lower case, doubled backslash and trailing
  // backslash. The last line has no line end, so one must be added before the new value.
  const std::string before =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\halvo audio\\\\orvasonic\\General\\]\n"
      "\"Debug\"=dword:00000003";
  const RegFileEdit edit = SetRegFileBinaryValues(FileBytes(before), kGeneralKey, kParam14);
  ASSERT_TRUE(edit.ok) << edit.error;
  EXPECT_EQ(Text(edit.file), before + "\n\"Param14\"=hex:00,00,00,00,00,00,18,c0\n");
}

TEST(RegistryFileEdit, AKeyDeletedAtTheEndGetsAFreshSection) {
  // The last section is a deletion, under which values go nowhere. Reading Param14 back therefore
  // works only if the edit wrote a new header for the key.
  const std::string before = "REGEDIT4\n\n" + kGeneralHeader + "\"Param14\"=hex:01\n" +
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\n";
  const RegFileEdit edit = SetRegFileBinaryValues(FileBytes(before), kGeneralKey, kParam14);
  ASSERT_TRUE(edit.ok) << edit.error;
  EXPECT_EQ(ValueOf(edit.file, u"Param14"), kParam14[0].data);
}

TEST(RegistryFileEdit, AUtf16FileStaysUtf16) {
  const std::string text = "Windows Registry Editor Version 5.00\r\n\r\n" + kGeneralHeader +
                           "\"Name \xC3\xA9\"=\"caf\xC3\xA9\"\r\n";
  // The call without a buffer measures the text; the second one fills the string, its capacity
  // counting the terminating unit too.
  std::u16string wide(Utf8ToUtf16(text, nullptr, 0).length, u'\0');
  ASSERT_TRUE(Utf8ToUtf16(text, wide.data(), wide.size() + 1).ok);
  Bytes file = {0xFF, 0xFE};
  for (char16_t u : wide) {
    file.push_back(static_cast<uint8_t>(u & 0xFF));
    file.push_back(static_cast<uint8_t>(u >> 8));
  }
  const RegFileEdit edit = SetRegFileBinaryValues(file, kGeneralKey, kParam14);
  ASSERT_TRUE(edit.ok) << edit.error;
  // Must stop the test when the output is shorter, or std::equal would read past its end.
  ASSERT_GT(edit.file.size(), file.size());
  // Nothing has to be dropped and the file ends in the key's section, so the input, byte-order
  // mark included, is an exact prefix of the output.
  EXPECT_TRUE(std::equal(file.begin(), file.end(), edit.file.begin()));
  EXPECT_EQ(ValueOf(edit.file, u"Param14"), kParam14[0].data);
  const RegFileKey key = ReadRegFileKey(edit.file, kGeneralKey);
  EXPECT_NE(key.Find(u"NAME \u00C9"), nullptr);
}

TEST(RegistryFileEdit, RefusesAFileThatIsNoRegistryFile) {
  const RegFileEdit edit = SetRegFileBinaryValues(FileBytes("hello\n"), kGeneralKey, kParam14);
  EXPECT_FALSE(edit.ok);
  EXPECT_NE(edit.error.find("no registry file"), std::string::npos);
}

}  // namespace
}  // namespace halvo::os
