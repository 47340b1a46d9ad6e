/*
 * Checks the search description for one device class, first with HALVO_DEVICE_ROOT set, then with
 * it unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/device_interface.h"

namespace halvo::os {
namespace {

constexpr Guid kClass{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};

TEST(DeviceSearch, NamesTheInterfaceFolderAndHowToServeOne) {
  setenv("HALVO_DEVICE_ROOT", "/srv/dsp", 1);
  const std::string chosen = DescribeInterfaceSearch(kClass);
  // Unset before the second call, which must fall back to the default root.
  unsetenv("HALVO_DEVICE_ROOT");
  // The last eight bytes split two and six: 1, 2 give 0102, and 3 to 8 give 030405060708.
  EXPECT_NE(chosen.find("/srv/dsp/{12345678-9ABC-DEF0-0102-030405060708}/"), std::string::npos)
      << chosen;
  EXPECT_NE(chosen.find("from HALVO_DEVICE_ROOT"), std::string::npos) << chosen;
  EXPECT_NE(chosen.find("adspsim --root /srv/dsp"), std::string::npos) << chosen;
  const std::string fallback = DescribeInterfaceSearch(kClass);
  EXPECT_NE(fallback.find("the default device root"), std::string::npos) << fallback;
}

}  // namespace
}  // namespace halvo::os
