/*
 * Checks how CSharedSection composes names, shares bytes between objects and starts afresh once
 * its holders are gone. Two objects in one process act as two clients: both open the same name,
 * and what one view writes the other must show. Tests that open a section take its name from
 * UniqueSectionName, because a section already living under that name would report existed = true
 * where false is expected.
 */
#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/SharedSection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/embedded_control.h"

namespace {

using halvo::testing::UniqueSectionName;
using halvo::testing::Utf16;

// Equals orvasonic::kEngineStateBytes, the size the control opens its section with.
constexpr uint32_t kSectionBytes = 11272;

// A closed section has Size() 0 and would pass without a byte being read, so callers assert Open
// first.
bool AllZero(const CSharedSection& section) {
  const auto* bytes = static_cast<const unsigned char*>(section.View());
  for (uint32_t i = 0; i < section.Size(); ++i) {
    if (bytes[i] != 0) {
      return false;
    }
  }
  return true;
}

TEST(SharedSection, TheFullNameIsLocalFollowedByTheCallersNameOfAtMost253Units) {
  char16_t fullName[CSharedSection::kNameCapacity];
  ASSERT_TRUE(CSharedSection::ComposeName(u"HalvoIntelHaswell", fullName));
  EXPECT_EQ(std::u16string(fullName), u"Local\\HalvoIntelHaswell");

  const std::u16string longest(253, u'n');
  ASSERT_TRUE(CSharedSection::ComposeName(longest.c_str(), fullName));
  EXPECT_EQ(std::u16string(fullName), u"Local\\" + longest);

  const std::u16string tooLong(254, u'n');
  const char16_t* refused[] = {nullptr, u"", tooLong.c_str()};
  for (const char16_t* name : refused) {
    // A non-zero first unit, so that the check below proves the refused call itself emptied the
    // text.
    fullName[0] = u'x';
    EXPECT_FALSE(CSharedSection::ComposeName(name, fullName));
    EXPECT_EQ(fullName[0], 0);
  }
}

TEST(SharedSection, FirstOpenCreatesZeroBytesAndASecondSeesWhatTheFirstWrote) {
  const std::u16string name = Utf16(UniqueSectionName("section"));
  CSharedSection first;
  // Starts as the opposite of the expected answer: an Open that never wrote the flag would fail
  // the test.
  bool existed = true;
  ASSERT_TRUE(first.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  EXPECT_EQ(first.Size(), kSectionBytes);
  EXPECT_TRUE(AllZero(first));
  std::memset(first.View(), 0x3C, kSectionBytes);

  CSharedSection second;
  ASSERT_TRUE(second.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_TRUE(existed);
  // The last byte shows that the second view reaches the section's full size.
  EXPECT_EQ(static_cast<const unsigned char*>(second.View())[kSectionBytes - 1], 0x3C);
}

TEST(SharedSection, TheSectionIsTheLocalObjectOfThatName) {
  const std::string name = UniqueSectionName("local");
  CSharedSection section;
  ASSERT_TRUE(section.Open(Utf16(name).c_str(), kSectionBytes, nullptr));
  // Bypasses CSharedSection and spells the prefix by hand, so existed is true only if Open really
  // used that full name.
  halvo::os::SharedMemory same;
  bool existed = false;
  ASSERT_TRUE(same.Open(Utf16("Local\\" + name).c_str(), kSectionBytes, &existed));
  EXPECT_TRUE(existed);
}

TEST(SharedSection, AfterEveryClientClosedItTheNextOpenFindsAFreshZeroSection) {
  const std::u16string name = Utf16(UniqueSectionName("closed"));
  {
    CSharedSection first;
    CSharedSection second;
    ASSERT_TRUE(first.Open(name.c_str(), kSectionBytes, nullptr));
    ASSERT_TRUE(second.Open(name.c_str(), kSectionBytes, nullptr));
    // If the section outlived both objects, which close at the end of this scope, these bytes
    // would show up in the next Open.
    std::memset(second.View(), 0x42, kSectionBytes);
  }
  CSharedSection again;
  bool existed = true;
  ASSERT_TRUE(again.Open(name.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(again));
}

TEST(SharedSection, CloseIsHarmlessOnAClosedObjectAndWhenRepeated) {
  CSharedSection section;
  section.Close();
  ASSERT_TRUE(section.Open(Utf16(UniqueSectionName("close")).c_str(), kSectionBytes, nullptr));
  section.Close();
  section.Close();
  EXPECT_FALSE(section.IsOpen());
  EXPECT_EQ(section.View(), nullptr);
  EXPECT_EQ(section.Size(), 0u);
}

TEST(SharedSection, AFailedOpenLeavesSizeZeroAndTheFlagAsItWas) {
  const std::u16string tooLong(254, u'n');
  const std::u16string valid = Utf16(UniqueSectionName("failed"));
  // The first three cases stop in ComposeName; size 0 comes with a valid name, so its refusal
  // comes from m_Memory.Open.
  struct Case {
    const char* what;
    const char16_t* name;
    uint32_t size;
  } cases[] = {
      {"name too long", tooLong.c_str(), kSectionBytes},
      {"empty name", u"", kSectionBytes},
      {"null name", nullptr, kSectionBytes},
      {"size 0", valid.c_str(), 0},
  };
  for (const Case& c : cases) {
    // Both starting values are needed: with one alone, a failed Open that wrote that same value
    // would go unnoticed.
    for (bool flag : {false, true}) {
      CSharedSection section;
      bool existed = flag;
      EXPECT_FALSE(section.Open(c.name, c.size, &existed)) << c.what;
      EXPECT_EQ(existed, flag) << c.what;
      EXPECT_EQ(section.Size(), 0u) << c.what;
      EXPECT_FALSE(section.IsOpen()) << c.what;
    }
  }
}

TEST(SharedSection, OpenWithoutAFlagWorks) {
  CSharedSection section;
  EXPECT_TRUE(section.Open(Utf16(UniqueSectionName("noflag")).c_str(), kSectionBytes, nullptr));
  EXPECT_EQ(section.Size(), kSectionBytes);
}

}  // namespace
