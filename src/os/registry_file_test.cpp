/*
 * Checks what ReadRegFileKey makes of a .reg file for one key: whether the key exists once the
 * whole file has been applied in order, and which values it then holds. Two tables carry most of
 * the rules, one row for each spelling or sequence of lines, and the value table runs a second
 * time as UTF-16LE. The tests after them cover what a row cannot show well: limits on line and
 * file size, damaged input and the folding of names that lookups rest on. Helpers build the files
 * as UTF-8 text, so a row shows only the lines it is about.
 */
#include "os/registry_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "os/text.h"

namespace halvo::os {
namespace {

using Bytes = std::vector<uint8_t>;

// Must stay above the tables that are built from it: objects at namespace scope in one source file
// are initialized in the order of their definitions, so a table placed earlier would read an
// unconstructed string.
const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";
const std::string kGeneralHeader =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";
// Held as a std::u16string so that a case can append to it, as the child key row does.
const std::u16string kGeneral = kGeneralKey;

// A version 5 file with `lines` in the General key.
std::string General(const std::string& lines) {
  return kHeader + kGeneralHeader + lines;
}

Bytes FileBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// The text as regedit writes it: UTF-16LE after a byte-order mark.
Bytes Utf16LeFile(const std::string& utf8) {
  // Measures first, without a buffer, then converts into a string of just that length.
  std::u16string wide(Utf8ToUtf16(utf8, nullptr, 0).length, u'\0');
  // EXPECT rather than ASSERT, because the fatal form returns without a value and so compiles only
  // in a function returning void.
  EXPECT_TRUE(Utf8ToUtf16(utf8, wide.data(), wide.size() + 1).ok);
  Bytes bytes = {0xFF, 0xFE};
  for (const char16_t unit : wide) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// A string value as the registry stores it: UTF-16LE with its terminating zero unit.
Bytes StringBytes(std::u16string_view text) {
  Bytes bytes;
  // Goes by UTF-16 units, not characters: U+1F3B5 is the surrogate pair D83C DFB5 and becomes the
  // four bytes 3C D8 B5 DF.
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// The type and the raw bytes as the reader should report them, so numbers are little-endian and
// strings are UTF-16LE with their terminator.
struct Expected {
  RegType type;
  Bytes data;
};

// One row of the value table: the whole file, the value name asked for in the General key, and the
// outcome. `what` is printed when a check fails, since a line number alone would not tell the rows
// apart.
struct ValueCase {
  const char* what;
  std::string file;
  std::u16string name;
  std::optional<Expected> expected;  // none: the value is missing
};

// The dword 7, low byte first. Many rows expect it, often against a competing 1 elsewhere in the
// file, so that a reader taking the wrong line shows up.
const Expected kSeven = {RegType::Dword, {7, 0, 0, 0}};

// Each row was checked against regedit's own import. Where a line is malformed (a three-digit
// byte, "hex():", an unknown escape, values under a broken header) regedit may still guess at a
// meaning; here such a line is passed over, as a malformed line always is.
const ValueCase kValueCases[] = {
    // Numbers.
    {"dword, little-endian", General("\"Debug\"=dword:12345678\r\n"), u"Debug",
     Expected{RegType::Dword, {0x78, 0x56, 0x34, 0x12}}},
    {"dword of one digit", General("\"Debug\"=dword:7\r\n"), u"Debug", kSeven},
    {"dword upper-case digits", General("\"Debug\"=dword:FFFFFFFF\r\n"), u"Debug",
     Expected{RegType::Dword, {0xFF, 0xFF, 0xFF, 0xFF}}},
    {"dword, blank after colon and a comment", General("\"Debug\"=dword: 7 ; level\r\n"), u"Debug",
     kSeven},
    {"dword of nine digits", General("\"Debug\"=dword:123456789\r\n"), u"Debug", std::nullopt},
    {"dword with 0x", General("\"Debug\"=dword:0x10\r\n"), u"Debug", std::nullopt},
    {"dword negative", General("\"Debug\"=dword:-1\r\n"), u"Debug", std::nullopt},
    {"dword with trailing text", General("\"Debug\"=dword:00000001x\r\n"), u"Debug", std::nullopt},
    {"dword prefix is case-sensitive", General("\"Debug\"=DWORD:00000001\r\n"), u"Debug",
     std::nullopt},
    {"dword without digits", General("\"Debug\"=dword:\r\n"), u"Debug", std::nullopt},

    // Hex data.
    {"binary double", General("\"Param2\"=hex:00,00,00,00,00,00,f0,3f\r\n"), u"Param2",
     Expected{RegType::Binary, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}},
    {"binary continued over lines",
     General("\"Long\"=hex:00,01,02,03,\\\r\n  04,05,\\\r\n  06\r\n"), u"Long",
     Expected{RegType::Binary, {0, 1, 2, 3, 4, 5, 6}}},
    {"continuation skips comment lines", General("\"Long\"=hex:01,\\\r\n; note\r\n  02\r\n"),
     u"Long", Expected{RegType::Binary, {1, 2}}},
    {"continuation at the end of the file", General("\"Long\"=hex:01,\\"), u"Long",
     Expected{RegType::Binary, {1}}},
    {"single-digit bytes and a blank after a comma", General("\"B\"=hex:1,2, a\r\n"), u"B",
     Expected{RegType::Binary, {1, 2, 0xA}}},
    {"comma at the end", General("\"B\"=hex:01,02,\r\n"), u"B", Expected{RegType::Binary, {1, 2}}},
    {"empty binary", General("\"B\"=hex:\r\n"), u"B", Expected{RegType::Binary, {}}},
    {"blank before a comma", General("\"B\"=hex:01 ,02\r\n"), u"B", std::nullopt},
    {"three-digit byte", General("\"B\"=hex:010\r\n"), u"B", std::nullopt},
    {"two commas", General("\"B\"=hex:01,,02\r\n"), u"B", std::nullopt},
    {"comment after hex data", General("\"B\"=hex:01,02 ;c\r\n"), u"B",
     Expected{RegType::Binary, {1, 2}}},
    {"comment right after a byte", General("\"B\"=hex:01;c\r\n"), u"B",
     Expected{RegType::Binary, {1}}},
    {"comment after a continuation", General("\"B\"=hex:01,\\ ; more\r\n  02 ; end\r\n"), u"B",
     Expected{RegType::Binary, {1, 2}}},
    {"hex prefix is case-sensitive", General("\"B\"=HEX:01\r\n"), u"B", std::nullopt},
    {"qword", General("\"Q\"=hex(b):01,02,03,04,05,06,07,08\r\n"), u"Q",
     Expected{RegType::Qword, {1, 2, 3, 4, 5, 6, 7, 8}}},
    {"qword of two bytes is kept as written", General("\"Q\"=hex(B):01,02\r\n"), u"Q",
     Expected{RegType::Qword, {1, 2}}},
    {"typed hex dword", General("\"D\"=hex(4):07,00,00,00\r\n"), u"D", kSeven},
    {"typed hex of an unnamed type", General("\"T\"=hex(100):01\r\n"), u"T",
     Expected{static_cast<RegType>(0x100), {1}}},
    {"typed hex of type none", General("\"T\"=hex(0):\r\n"), u"T", Expected{RegType::None, {}}},
    {"typed hex without the type", General("\"T\"=hex():01\r\n"), u"T", std::nullopt},
    {"typed hex without the colon", General("\"T\"=hex(2)01\r\n"), u"T", std::nullopt},
    {"expandable string in a version 5 file is UTF-16 already",
     General("\"E\"=hex(2):41,00,00,00\r\n"), u"E",
     Expected{RegType::ExpandString, {0x41, 0, 0, 0}}},
    {"expandable string in a REGEDIT4 file is widened",
     "REGEDIT4\r\n\r\n" + kGeneralHeader + "\"E\"=hex(2):41,c3,a9,00\r\n", u"E",
     Expected{RegType::ExpandString, {0x41, 0, 0xE9, 0, 0, 0}}},
    {"multiple strings in a REGEDIT4 file are widened",
     "REGEDIT4\r\n\r\n" + kGeneralHeader + "\"M\"=hex(7):61,00,62,00,00\r\n", u"M",
     Expected{RegType::MultiString, {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0}}},
    {"binary in a REGEDIT4 file is kept",
     "REGEDIT4\r\n\r\n" + kGeneralHeader + "\"B\"=hex:61,00\r\n", u"B",
     Expected{RegType::Binary, {0x61, 0}}},

    // Strings.
    {"string", General("\"Text\"=\"Orvasonic\"\r\n"), u"Text",
     Expected{RegType::String, StringBytes(u"Orvasonic")}},
    {"string escapes", General("\"Text\"=\"a \\\"b\\\" C:\\\\x\\nz\"\r\n"), u"Text",
     Expected{RegType::String, StringBytes(u"a \"b\" C:\\x\nz")}},
    {"empty string", General("\"Text\"=\"\"\r\n"), u"Text",
     Expected{RegType::String, StringBytes(u"")}},
    {"non-ASCII string", General("\"Text\"=\"caf\xC3\xA9 \xF0\x9F\x8E\xB5\"\r\n"), u"Text",
     Expected{RegType::String, StringBytes(u"caf\u00E9 \U0001F3B5")}},
    {"string with a comment", General("\"Text\"=\"x\" ; note\r\n"), u"Text",
     Expected{RegType::String, StringBytes(u"x")}},
    {"string with trailing text", General("\"Text\"=\"x\" y\r\n"), u"Text", std::nullopt},
    {"unterminated string", General("\"Text\"=\"x\r\n"), u"Text", std::nullopt},
    {"unknown escape", General("\"Text\"=\"a\\tb\"\r\n"), u"Text", std::nullopt},
    {"no data", General("\"Text\"=\r\n"), u"Text", std::nullopt},
    {"unknown data kind", General("\"Text\"=str(2):\"x\"\r\n"), u"Text", std::nullopt},
    {"blanks around the equals sign", General("\"Debug\" = dword:7\r\n"), u"Debug", kSeven},

    // Names.
    {"default value", General("@=\"def\"\r\n"), u"",
     Expected{RegType::String, StringBytes(u"def")}},
    {"names are case-insensitive", General("\"DEBUG\"=dword:7\r\n"), u"debug", kSeven},
    {"Latin-1, Greek and Cyrillic names fold", General("\"\xC3\xA9\xCE\xB1\xD0\xB6\"=dword:7\r\n"),
     u"\u00C9\u0391\u0416", kSeven},
    {"escaped quote and backslash in a name", General("\"a\\\"b\\\\c\"=dword:7\r\n"), u"a\"b\\c",
     kSeven},
    {"name without its closing quote", General("\"Debug=dword:7\r\n"), u"Debug", std::nullopt},
    {"other names are missing", General("\"Debug\"=dword:7\r\n"), u"Debugx", std::nullopt},

    // Changes in file order.
    {"a later line wins", General("\"Debug\"=dword:1\r\n\"debug\"=dword:7\r\n"), u"Debug", kSeven},
    {"deleted value", General("\"Debug\"=dword:7\r\n\"DEBUG\"=-\r\n"), u"Debug", std::nullopt},
    {"deleted default value", General("@=\"x\"\r\n@=-\r\n"), u"", std::nullopt},
    {"deletion with trailing text is passed over", General("\"Debug\"=dword:7\r\n\"Debug\"=-x\r\n"),
     u"Debug", kSeven},
    {"value set again after its key was deleted",
     General("\"Debug\"=dword:1\r\n") + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio]\r\n" +
         kGeneralHeader + "\"Other\"=dword:1\r\n",
     u"Debug", std::nullopt},
    {"values after a deletion header go nowhere",
     kHeader +
         "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n"
         "\"Debug\"=dword:7\r\n" +
         kGeneralHeader,
     u"Debug", std::nullopt},
    {"values of another key stay there",
     General("") +
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic]\r\n\"Debug\"=dword:7\r\n",
     u"Debug", std::nullopt},
    {"values of a malformed header are passed over",
     General("\"Debug\"=dword:1\r\n") + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\x\r\n\"Debug\"=dword:7\r\n",
     u"Debug", Expected{RegType::Dword, {1, 0, 0, 0}}},
    {"values of another root are passed over",
     General("\"Debug\"=dword:1\r\n") +
         "[HKEY_CURRENT_USER\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n\"Debug\"=dword:7\r\n",
     u"Debug", Expected{RegType::Dword, {1, 0, 0, 0}}},

    // Layout of the file.
    {"LF line ends",
     "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\"
     "Halvo Audio\\Orvasonic\\General]\n\"Debug\"=dword:7\n",
     u"Debug", kSeven},
    {"indented lines", General("   \"Debug\"=dword:7   \r\n"), u"Debug", kSeven},
    {"comment lines", General("; \"Debug\"=dword:1\r\n\"Debug\"=dword:7\r\n"), u"Debug", kSeven},
    {"malformed lines are passed over",
     General("garbage\r\n=\r\n\"\r\n@\r\n\"Debug\"=dword:7\r\n]\r\n"), u"Debug", kSeven},
    {"REGEDIT4 header", "REGEDIT4\r\n\r\n" + kGeneralHeader + "\"Debug\"=dword:7\r\n", u"Debug",
     kSeven},
    {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + General("\"Debug\"=dword:7\r\n"), u"Debug", kSeven},
    {"no header", kGeneralHeader + "\"Debug\"=dword:7\r\n", u"Debug", std::nullopt},
    {"header not on the first line", "\r\n" + General("\"Debug\"=dword:7\r\n"), u"Debug",
     std::nullopt},
    {"wrong header version",
     "Windows Registry Editor Version 4.00\r\n" + kGeneralHeader + "\"Debug\"=dword:7\r\n",
     u"Debug", std::nullopt},
    {"lower-case key header",
     kHeader + "[hkey_local_machine\\software\\halvo audio\\orvasonic\\general]"
               "\r\n\"Debug\"=dword:7\r\n",
     u"Debug", kSeven},
    {"repeated and trailing backslashes in a header",
     kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Halvo Audio\\Orvasonic\\General\\]\r\n"
               "\"Debug\"=dword:7\r\n",
     u"Debug", kSeven},
    {"blanks after a header",
     kHeader + "  " + kGeneralHeader.substr(0, kGeneralHeader.size() - 2) +
         "  \r\n\"Debug\"=dword:7\r\n",
     u"Debug", kSeven},
    {"HKLM is no root in a .reg file",
     kHeader + "[HKLM\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n\"Debug\"=dword:7\r\n",
     u"Debug", std::nullopt},
};

TEST(RegFile, ValuesFollowRegeditRules) {
  // Two rows traced: dword:12345678 is a number and is stored low byte first as 78 56 34 12. In a
  // REGEDIT4 file hex(2):41,c3,a9,00 is narrow text, so c3 a9 is joined into U+00E9 and the result
  // is 41 00 E9 00 00 00, while the same type in a version 5 file keeps its bytes as written.
  for (const ValueCase& c : kValueCases) {
    const RegFileKey key = ReadRegFileKey(FileBytes(c.file), kGeneral);
    const RegFileValue* value = key.Find(c.name);
    // A missing value must come back as a null pointer. An empty one is different: "hex:" with no
    // digits has to be found, with data of size zero.
    if (!c.expected) {
      EXPECT_EQ(value, nullptr) << c.what;
      continue;
    }
    // Ends the whole test at the first value that is wrongly missing, since the next lines
    // dereference it; the rows after it are then not run. Wrong types or data are reported and the
    // loop goes on.
    ASSERT_NE(value, nullptr) << c.what;
    EXPECT_EQ(value->type, c.expected->type) << c.what;
    EXPECT_EQ(value->data, c.expected->data) << c.what;
  }
}

// Every case again as regedit writes files: UTF-16LE with a byte-order mark.
TEST(RegFile, Utf16FilesReadAsTheirUtf8Twins) {
  for (const ValueCase& c : kValueCases) {
    // The prefix test looks at the first bytes only, so rows with a wrong or misplaced header
    // still run in both encodings.
    if (c.file.starts_with("REGEDIT4") || c.file.starts_with("\xEF\xBB\xBF")) {
      continue;  // narrow-only files
    }
    // The two readings are compared with each other, not with the table; the test above ties the
    // narrow one to the expected data. Rows that expect no value count too, as both readings must
    // then miss it.
    const RegFileKey narrow = ReadRegFileKey(FileBytes(c.file), kGeneral);
    const RegFileKey wide = ReadRegFileKey(Utf16LeFile(c.file), kGeneral);
    const RegFileValue* fromNarrow = narrow.Find(c.name);
    const RegFileValue* fromWide = wide.Find(c.name);
    // Both pointers must be null or both set, so the check of one below covers the other.
    ASSERT_EQ(fromNarrow == nullptr, fromWide == nullptr) << c.what;
    if (fromWide != nullptr) {
      EXPECT_EQ(fromWide->type, fromNarrow->type) << c.what;
      EXPECT_EQ(fromWide->data, fromNarrow->data) << c.what;
    }
  }
}

// Lookup ignores case, but the value found carries the spelling from the file.
TEST(RegFile, KeepsTheNameAsWritten) {
  const RegFileKey key = ReadRegFileKey(FileBytes(General("\"DeBuG\"=dword:7\r\n")), kGeneral);
  ASSERT_NE(key.Find(u"debug"), nullptr);
  EXPECT_EQ(key.Find(u"debug")->name, u"DeBuG");
}

// One row of the key table. `key` is the path as a caller asks for it, below HKEY_LOCAL_MACHINE,
// and `exists` is the state after the last line of the file.
struct KeyCase {
  const char* what;
  std::string file;
  std::u16string key;
  bool exists;
};

// A complete header line for the parent of the Orvasonic key. Deletion headers are made from it by
// putting "-" after the bracket, which is why its users cut it at index 1.
const std::string kSoftwareHalvo = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio]\r\n";

// Naming a key also brings its parents and the root into being, and deleting a key takes its
// children along, but deleting a child leaves the parent. Paths match by whole components, so
// SOFTWARE\Halvo is not found where only SOFTWARE\Halvo Audio is named. The path asked for is held
// to a stricter form than a header: doubled or trailing backslashes are accepted in a header but
// make a request miss.
const KeyCase kKeyCases[] = {
    {"named key", General(""), kGeneral, true},
    {"key named in other case", General(""), u"software\\HALVO AUDIO\\orvasonic\\general", true},
    {"parent of a named key", General(""), u"SOFTWARE\\Halvo Audio", true},
    {"the root", General(""), u"", true},
    {"child of a named key", General(""), kGeneral + u"\\Child", false},
    {"sibling of a named key", General(""), u"SOFTWARE\\Halvo Audio\\Orvasonic\\Other", false},
    {"prefix of a component", General(""), u"SOFTWARE\\Halvo", false},
    {"key deleted with its parent",
     General("") + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio]\r\n", kGeneral, false},
    {"key named again after deletion",
     kHeader + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio]\r\n" + kGeneralHeader, kGeneral, true},
    {"deleting a child leaves the key",
     General("") + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo "
                   "Audio\\Orvasonic\\General\\Child]\r\n",
     kGeneral, true},
    {"deleting the root is refused", General("") + "[-HKEY_LOCAL_MACHINE]\r\n", kGeneral, true},
    {"key of another root", kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Halvo Audio]\r\n",
     u"SOFTWARE\\Halvo Audio", false},
    {"malformed header", kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\r\n",
     u"SOFTWARE\\Halvo Audio", false},
    {"empty component asked for", General(""), u"SOFTWARE\\\\Halvo Audio", false},
    {"trailing backslash asked for", General(""), u"SOFTWARE\\Halvo Audio\\", false},
    {"empty file", "", kGeneral, false},
    {"header only", kHeader, kGeneral, false},
    {"deletion of a key never named", kHeader + "[-" + kSoftwareHalvo.substr(1), kGeneral, false},
};

TEST(RegFile, KeysExistAsTheFileLeavesThem) {
  for (const KeyCase& c : kKeyCases) {
    // Only the exists flag is checked, and without stopping, so one run reports each row that
    // differs.
    EXPECT_EQ(ReadRegFileKey(FileBytes(c.file), c.key).exists, c.exists) << c.what;
  }
}

TEST(RegFile, DeletingAKeyDropsItsValues) {
  // Gives three headers in turn: the General key with Debug, the deletion of its parent, and the
  // General key again with Other. The second naming must start from an empty key, so Debug may not
  // come back with it.
  const std::string file = General("\"Debug\"=dword:7\r\n") + kSoftwareHalvo.substr(0, 1) + "-" +
                           kSoftwareHalvo.substr(1) + kGeneralHeader + "\"Other\"=dword:7\r\n";
  const RegFileKey key = ReadRegFileKey(FileBytes(file), kGeneral);
  EXPECT_TRUE(key.exists);
  EXPECT_EQ(key.Find(u"Debug"), nullptr);
  EXPECT_NE(key.Find(u"Other"), nullptr);
}

TEST(RegFile, Utf16FileWithOddLastByteStillReads) {
  Bytes file = Utf16LeFile(General("\"Debug\"=dword:7\r\n"));
  // A single byte after the last full unit cannot form a UTF-16 unit. It must not make the reader
  // turn down the file or lose the lines before it.
  file.push_back(0x41);
  const RegFileKey key = ReadRegFileKey(file, kGeneral);
  EXPECT_NE(key.Find(u"Debug"), nullptr);
}

TEST(RegFile, OverlongLineIsPassedOverAndTheRestIsRead) {
  // The text by itself is already one unit over the limit, whatever the name and quotes add to the
  // line.
  const std::string huge(kMaxRegLineUnits + 1, 'a');
  const std::string file = General("\"Big\"=\"" + huge + "\"\r\n\"Debug\"=dword:7\r\n");
  const RegFileKey key = ReadRegFileKey(FileBytes(file), kGeneral);
  EXPECT_EQ(key.Find(u"Big"), nullptr);
  // The value after the long line must be found, which shows that the reader picks up again at the
  // next line end rather than giving up on the file.
  EXPECT_NE(key.Find(u"Debug"), nullptr);
}

// Here the excess comes from joining continued lines, not from one long written line. The value
// has to be dropped as a whole: a cut-off Big holding the first bytes would be wrong data that
// looks right.
TEST(RegFile, OverlongContinuedHexIsPassedOverWhole) {
  std::string lines = "\"Big\"=hex:";
  const std::string bytes = "00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,";
  // Counts the digits and commas only, leaving out backslashes, line ends and indents. The loop
  // stops once that sum is above the limit, so the joined line is too long however the reader
  // treats the rest.
  for (size_t joined = 0; joined <= kMaxRegLineUnits; joined += bytes.size()) {
    lines += bytes + "\\\r\n  ";
  }
  // A last byte without a backslash ends the continuation, so the Debug line stands on its own and
  // must be read.
  lines += "00\r\n\"Debug\"=dword:7\r\n";
  const RegFileKey key = ReadRegFileKey(FileBytes(General(lines)), kGeneral);
  EXPECT_EQ(key.Find(u"Big"), nullptr);
  EXPECT_NE(key.Find(u"Debug"), nullptr);
}

TEST(RegFile, LongestLineIsRead) {
  const std::string prefix = "\"Big\"=\"";
  // Fills the line to exactly the limit. The prefix takes 7 units and the closing quote 1, which
  // leaves the limit less 8 for the text; the CR LF does not count towards the length.
  const std::string text(kMaxRegLineUnits - prefix.size() - 1, 'a');
  const RegFileKey key = ReadRegFileKey(FileBytes(General(prefix + text + "\"\r\n")), kGeneral);
  ASSERT_NE(key.Find(u"Big"), nullptr);
  // One more unit than the text for the terminating zero, and two bytes for each unit.
  EXPECT_EQ(key.Find(u"Big")->data.size(), (text.size() + 1) * 2);
}

TEST(RegFile, OverlongKeyHeaderPassesItsValuesOver) {
  // The header cannot be read, so the reader does not know which key follows. The second Debug
  // must not fall to the section before it: the value stays 1, and a 7 here would mean that the
  // long header had been ignored and its values credited to the General key.
  const std::string file = General("\"Debug\"=dword:1\r\n") + "[HKEY_LOCAL_MACHINE\\" +
                           std::string(kMaxRegLineUnits, 'k') + "]\r\n\"Debug\"=dword:7\r\n";
  const RegFileKey key = ReadRegFileKey(FileBytes(file), kGeneral);
  const RegFileValue* value = key.Find(u"Debug");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->data, (Bytes{1, 0, 0, 0}));
}

TEST(RegFile, FileAboveTheBoundHoldsNothing) {
  std::string file = General("\"Debug\"=dword:7\r\n");
  // The file so far ends with a line end, so the padding starts a new line and, beginning with a
  // semicolon, is one long comment. That leaves the size as the only reason for the first reading
  // to find nothing.
  file.resize(kMaxRegFileBytes + 1, ';');
  EXPECT_FALSE(ReadRegFileKey(FileBytes(file), kGeneral).exists);
  // Takes one byte off, which brings the file to exactly the bound; a file of that size is still
  // read.
  file.resize(kMaxRegFileBytes);
  EXPECT_TRUE(ReadRegFileKey(FileBytes(file), kGeneral).exists);
}

// Whatever the bytes, reading returns: random files and random damage to a good file.
TEST(RegFile, ArbitraryBytesNeverBreakTheReader) {
  // The fixed seed makes each run use the same files, so a failure can be repeated.
  std::mt19937 random(20240229);
  // Holds a number, continued hex data, an escaped quote in the default value and typed hex, so
  // that damage can land inside each of these forms.
  const Bytes good = FileBytes(General(
      "\"Debug\"=dword:7\r\n\"B\"=hex:01,02,\\\r\n  03\r\n@=\"x\\\"y\"\r\n\"Q\"=hex(b):01\r\n"));
  for (int round = 0; round < 2000; ++round) {
    Bytes file = good;
    // Even rounds read pure noise of 0 to 199 bytes, which seldom gets past the header check. Odd
    // rounds start from the good file and so reach the code behind it.
    if (round % 2 == 0) {
      file.resize(random() % 200);
      for (uint8_t& b : file) {
        b = static_cast<uint8_t>(random());
      }
    } else {
      for (int damage = 0; damage < 4; ++damage) {
        // Up to four bytes change, as a position can be drawn twice. This has to come before the
        // cut below: the file still has its full length here, whereas a file cut to nothing would
        // make the remainder a division by zero.
        file[random() % file.size()] = static_cast<uint8_t>(random());
      }
      // Keeps from none to all of the bytes; the added one puts the full length within the range.
      file.resize(random() % (file.size() + 1));
    }
    const RegFileKey key = ReadRegFileKey(file, kGeneral);
    // Beyond returning at all, the reader must keep its map in order: each entry is stored under
    // the folded form of its own name. A name filed under another key could not be found by a
    // lookup that folds what it is given.
    for (const auto& [folded, value] : key.values) {
      EXPECT_EQ(folded, FoldRegName(value.name));
    }
  }
}

TEST(RegFile, FoldsNamesAsTheRegistryCompares) {
  EXPECT_EQ(FoldRegName(u"param12"), u"PARAM12");
  // Upper and lower case do not lie at one fixed distance: U+0101 folds down to U+0100 and U+013A
  // to U+0139, so an odd number is lower case in one pair and upper case in the other. U+00FF even
  // folds upwards, to U+0178. Final sigma U+03C2 shares the capital U+03A3, and the fullwidth
  // letter U+FF41 becomes U+FF21.
  EXPECT_EQ(FoldRegName(u"\u00FF\u0101\u013A\u017E\u03C2\u03AC\u0451\uFF41"),
            u"\u0178\u0100\u0139\u017D\u03A3\u0386\u0401\uFF21");
  // These stay as they are. The division sign U+00F7 lies among letters that fold by subtracting
  // 0x20, which would turn it into the multiplication sign U+00D7. Sharp s and dotless i keep
  // their own form, and surrogate pairs pass through unit by unit.
  EXPECT_EQ(FoldRegName(u"\u00F7\u00DF\u0131\U0001F3B5"), u"\u00F7\u00DF\u0131\U0001F3B5");
}

}  // namespace
}  // namespace halvo::os
