#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"

#include "engine/Orvasonic3Control.h"
#include "trace/format.h"
#include "trace/trace.h"

namespace {

// The request's block area is far larger than the largest block the engine makes.
static_assert(ORVASONIC3CONTROL_MAX_BLOCK_BYTES <= kAdspBlockAreaBytes);

// The SetStatus data that enables the module: 00 00 00 00 01 01.
constexpr AdspModuleStatus kEnableModule{0, 1, 1};

}  // namespace

CIntelHaswellManage::CIntelHaswellManage() = default;

CIntelHaswellManage::~CIntelHaswellManage() {
  HALVO_TRACE(4, u"%s", u"CIntelHaswellManage::Uninitialize()");
  CWindowsEmbeddedControl::Uninitialize();
  // m_AdspDevice closes its event and device next, then the embedded control is destroyed.
}

bool CIntelHaswellManage::Initialize(uintptr_t /*first*/, uint32_t /*number*/,
                                     uintptr_t /*third*/) {
  if (m_bConnected) return true;

  // The parameter record is the session's one allocation of its own: without it no change could
  // be delivered, so nothing else is done.
  if (!m_ParameterRecord.Allocate()) {
    HALVO_TRACE(0, u"%s", u"CIntelHaswellManage::Initialize : out of memory");
    return false;
  }

  HALVO_TRACE(4, u"%s", u"m_AdspDevice.Open()...");
  m_nLastStatus = m_AdspDevice.Open();
  if (m_nLastStatus != kAdspSuccess) {
    HALVO_TRACE(7, u"AdspDevice::Open() - return error code: %d", m_nLastStatus);
    return m_bConnected;
  }

  // The key stays open until the session is set up, as the option bit is part of that set-up.
  const halvo::os::RegistryKey general =
      halvo::os::RegistryKey::OpenLocalMachine(halvo::os::kGeneralKey);
  m_Header.moduleId = ChooseModuleId(general);
  HALVO_TRACE(7, u"ModuleID : %d", m_Header.moduleId);
  m_Header.instance = kInstance;

  QueryModule();
  if (m_nLastStatus == kAdspSuccess) EnableModuleIfDisabled();

  // Failures of the queries are traced above and do not stop the session: the engine state is
  // still joined, and a module that did not answer may still take parameter blocks.
  static_cast<void>(
      CWindowsEmbeddedControl::Initialize(reinterpret_cast<uintptr_t>(kSectionName), 0, 0));
  return m_bConnected;
}

uint32_t CIntelHaswellManage::ChooseModuleId(const halvo::os::RegistryKey& general) {
  if (!general.IsOpen()) return kDefaultModuleId;
  uint32_t options = 0;
  uint32_t size = sizeof options;
  halvo::os::RegType type = halvo::os::RegType::None;
  const bool read = general.QueryValue(u"OrvasonicOptions", &options, &size, &type);
  const bool alternate =
      read && type == halvo::os::RegType::Dword && (options & kAlternateModuleOption) != 0;
  return alternate ? kAlternateModuleId : kDefaultModuleId;
}

void CIntelHaswellManage::QueryModule() {
  HALVO_TRACE(4, u"%s", u"m_AdspDevice.GetAPIVersion(...)...");
  m_nLastStatus = m_AdspDevice.GetAPIVersion(m_Header, m_ApiVersion);
  HALVO_TRACE(7, u"AdspDevice::GetAPIVersion() - return status code: %d", m_nLastStatus);

  HALVO_TRACE(4, u"%s", u"m_AdspDevice.GetModuleInfo()...");
  m_nLastStatus = m_AdspDevice.GetModuleInfo(m_Header, m_ModuleInfo);
  HALVO_TRACE(7, u"AdspDevice::GetModuleInfo() - return status code: %d", m_nLastStatus);

  HALVO_TRACE(4, u"%s", u"m_AdspDevice.GetStatus()...");
  m_nLastStatus = m_AdspDevice.GetStatus(m_Header, m_Status);
  HALVO_TRACE(7, u"AdspDevice::GetStatus() - return status code: %d", m_nLastStatus);
}

void CIntelHaswellManage::EnableModuleIfDisabled() {
  HALVO_TRACE(7, u"GetStatus.Enabled == %d", static_cast<int32_t>(m_Status.Enabled));
  if (m_Status.Enabled != 0) return;

  HALVO_TRACE(2, u"%s", u"Orvasonic is not enabled on the system, enable it now");
  // m_Status keeps the reply as it came; the request carries its own record.
  AdspModuleStatus enable = kEnableModule;
  m_nLastStatus = m_AdspDevice.SetStatus(m_Header, enable);
  if (m_nLastStatus != kAdspSuccess) {
    HALVO_TRACE(7, u"AdspDevice::SetStatus() - return error code: %d", m_nLastStatus);
  }
}

bool CIntelHaswellManage::Uninitialize() {
  HALVO_TRACE(4, u"%s", u"CIntelHaswellManage::Uninitialize()");
  CWindowsEmbeddedControl::Uninitialize();
  return true;
}

bool CIntelHaswellManage::SetParameter(uint32_t id, double value) {
  HALVO_TRACE(4, u"CIntelHaswellManage::SetParameter(%u, %g)", id, value);
  // The record's leftovers are zeroed before the session is locked (calls on this object do not
  // overlap, so the record is ours already): where the channel may write the record that is all
  // 64 KB of it, which no turn that other clients wait for should hold.
  m_ParameterRecord.ClearBlockArea();
  bool result = false;
  {
    // Held from the engine update to the end of the delivery, so that the blocks of all clients
    // reach the module in the order of the engine states they were cut from; it also keeps the
    // parameter record to one request at a time.
    const auto session = LockSession();
    result = UpdateEngine(id, value) && DeliverBlock();
  }
  HALVO_TRACE(7, u"%s(...)=%d", u"CIntelHaswellManage::SetParameter", result ? 1 : 0);
  return result;
}

bool CIntelHaswellManage::DeliverBlock() {
  const int32_t blockBytes = m_nBinaryArraySize;
  if (m_pBinaryArray == nullptr || blockBytes <= 0 ||
      blockBytes > ORVASONIC3CONTROL_MAX_BLOCK_BYTES) {
    return false;
  }
  m_nLastStatus = m_ParameterRecord.Send(m_AdspDevice, m_Header, m_nBinaryId, m_pBinaryArray,
                                         static_cast<uint32_t>(blockBytes));
  return m_nLastStatus == kAdspSuccess;
}

bool CIntelHaswellManage::GetParameter(uint32_t id, double* value) {
  HALVO_TRACE(4, u"CIntelHaswellManage::GetParameter(%u, *)", id);
  char16_t valueText[halvo::trace::kDoubleTextUnits] = u"NULL";
  if (value != nullptr && halvo::trace::IsEnabled(7)) {
    halvo::trace::FormatText(valueText, halvo::trace::kDoubleTextUnits, u"%g", *value);
  }
  HALVO_TRACE(7, u" Warning: CIntelHaswellManage::GetParameter(_, %s)=%d - is not implemented",
              static_cast<const char16_t*>(valueText), 0);
  return false;
}
