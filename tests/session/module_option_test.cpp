// Bit 0x2000 of "OrvasonicOptions" (the fixture e2e_module161.reg sets 0x2000) makes the session
// address module 161 in every request; on both targets, through the real registry under Wine.
#include <gtest/gtest.h>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "support/scripted_dsp.h"

namespace {

TEST(ModuleOptionTest, OptionBitSelectsModule161) {
  halvo::fake::ScriptedDsp dsp;
  dsp.enabled = 0;
  const halvo::os::ScopedDeviceApi api(dsp);
  CIntelHaswellManage session;
  ASSERT_TRUE(session.Initialize(0, 0, 0));
  ASSERT_TRUE(session.SetParameter(2, 1.0));
  ASSERT_EQ(dsp.requests.size(), 5u);  // three queries, the enable, the parameter
  for (const halvo::fake::SentRequest& request : dsp.requests) {
    EXPECT_EQ(request.header.moduleId, 161u);
    EXPECT_EQ(request.header.instance, 1u);
  }
}

}  // namespace
