/*
 * Checks that the POSIX string lookup finds no text for a range of identifiers and accepts a null
 * buffer.
 */
#include <gtest/gtest.h>

#include "os/dynamic_library.h"
#include "os/string_resources.h"

namespace halvo::os {
namespace {

TEST(PosixStringResources, EveryIdentifierGivesTheEmptyText) {
  const ModuleHandle own = ModuleOfAddress(reinterpret_cast<const void*>(&LoadStringResource));
  for (const uint32_t id : {0u, 1u, 17u, 0xFFFFu, 0x10000u}) {
    // Starts non-empty, so the zero checked below must come from the call.
    char16_t text[8] = {u'x', u'x'};
    EXPECT_EQ(LoadStringResource(own, id, text, std::size(text)), 0u) << id;
    EXPECT_EQ(text[0], u'\0') << id;
  }
  EXPECT_EQ(LoadStringResource(nullptr, 1, nullptr, 0), 0u);
}

}  // namespace
}  // namespace halvo::os
