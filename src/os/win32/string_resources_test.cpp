#include <gtest/gtest.h>

#include <string>

#include "os/dynamic_library.h"
#include "os/string_resources.h"

namespace halvo::os {
namespace {

// This program carries the string table of string_resources_test.rc.
ModuleHandle OwnModule() {
  return ModuleOfAddress(reinterpret_cast<const void*>(&OwnModule));
}

struct StringCase {
  uint32_t id;
  std::u16string text;
};

const StringCase kCases[] = {
    {1, u"one"},    {17, u"seventeen"}, {65535, u"last of all"},
    {0, u""},        // block 1 is there, entry 0 is empty
    {2, u""},        // an empty entry after a full one
    {31, u""},       // the last entry of a block that exists
    {33, u""},       // block 3 does not exist
    {0x10000, u""},  // beyond the identifiers a string table has
};

TEST(Win32StringResources, FindsTheStringsOfTheTable) {
  for (const StringCase& c : kCases) {
    char16_t text[64] = {u'x'};
    EXPECT_EQ(LoadStringResource(OwnModule(), c.id, text, std::size(text)), c.text.size()) << c.id;
    EXPECT_EQ(std::u16string(text), c.text) << c.id;
  }
}

TEST(Win32StringResources, LongStringIsCutAndTerminated) {
  char16_t text[9] = {};
  EXPECT_EQ(LoadStringResource(OwnModule(), 18, text, std::size(text)), 8u);
  EXPECT_EQ(std::u16string(text), u"eighteen");
  EXPECT_EQ(LoadStringResource(OwnModule(), 18, text, 0), 0u);
  EXPECT_EQ(LoadStringResource(OwnModule(), 18, nullptr, 0), 0u);
}

// The library itself carries no string table: a module without one gives the empty text.
TEST(Win32StringResources, ModuleWithoutAStringTableGivesTheEmptyText) {
  char folder[4096];
  ASSERT_TRUE(ModuleFileName(nullptr, folder, sizeof folder));
  std::string path = folder;
  path = path.substr(0, path.find_last_of('\\') + 1) + HALVO_OS_PROBE_FILE_NAME;
  const DynamicLibrary probe = DynamicLibrary::LoadFromPath(path.c_str());
  ASSERT_TRUE(probe.IsLoaded());
  for (const uint32_t id : {0u, 1u, 17u, 65535u}) {
    char16_t text[8] = {u'x'};
    EXPECT_EQ(LoadStringResource(probe.Module(), id, text, std::size(text)), 0u) << id;
    EXPECT_EQ(text[0], u'\0');
  }
}

}  // namespace
}  // namespace halvo::os
