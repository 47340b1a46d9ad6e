/*
 * Reads one registry value and turns one bit of it into the choice between two module ids.
 * ConfiguredModuleId in serve/live_session.cpp applies the same rule, so the two must change
 * together.
 */
#include "request_target.h"

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "os/registry.h"

namespace halvo::halvofx {

uint32_t SessionModuleId() {
  const os::RegistryKey general = os::RegistryKey::OpenLocalMachine(os::kGeneralKey);
  uint32_t options = 0;
  uint32_t size = sizeof options;
  os::RegType type = os::RegType::None;
  // A missing key, a failed read or a type other than Dword gives the default module.
  const bool alternate =
      general.IsOpen() && general.QueryValue(u"OrvasonicOptions", &options, &size, &type) &&
      type == os::RegType::Dword && (options & CIntelHaswellManage::kAlternateModuleOption) != 0;
  return alternate ? CIntelHaswellManage::kAlternateModuleId
                   : CIntelHaswellManage::kDefaultModuleId;
}

}  // namespace halvo::halvofx
