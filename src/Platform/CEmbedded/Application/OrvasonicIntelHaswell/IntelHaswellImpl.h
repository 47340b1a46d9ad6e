// CIntelHaswellManage: the control object behind every handle of the exported interface. It adds
// the Intel Haswell audio DSP to the embedded control: on Initialize it opens the DSP device
// channel, chooses the firmware module, asks the module for its API version, module information
// and status, enables the module when it is disabled, and joins the shared engine state
// "HalvoIntelHaswell"; on every parameter change it lets the embedded control run the engine and
// cut the coefficient block, and delivers that block to the module in one SetParameter request.
//
// Threading: calls on one object must not overlap (they share the request header, the channel's
// event, the parameter record and the block the embedded control leaves behind). Separate objects
// may run on separate threads; their parameter changes are serialised by the session lock from
// engine update to delivery, so blocks reach the module in the order of the engine states they were
// cut from.
#pragma once

#include <cstdint>

#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/WindowsEmbeddedControl.h"
#include "device/AdspDevice.h"
#include "device/AdspParameterRecord.h"
#include "os/registry.h"

class CIntelHaswellManage : public CWindowsEmbeddedControl {
 public:
  // The firmware modules the effect chain can run as; bit 0x2000 of "OrvasonicOptions" picks the
  // second.
  static constexpr uint32_t kDefaultModuleId = 5;
  static constexpr uint32_t kAlternateModuleId = 161;
  static constexpr uint32_t kAlternateModuleOption = 0x2000;
  static constexpr uint32_t kInstance = 1;
  // Name of the shared section that holds the engine state ("Local\" is put in front of it).
  static constexpr char kSectionName[] = "HalvoIntelHaswell";

  // Constructs the embedded control, then the channel (its event is created, the device is not
  // opened); header and replies are zero.
  CIntelHaswellManage();
  CIntelHaswellManage(const CIntelHaswellManage&) = delete;
  CIntelHaswellManage& operator=(const CIntelHaswellManage&) = delete;
  // Traces, runs the embedded control's Uninitialize, closes the channel.
  ~CIntelHaswellManage() override;

  // The three arguments are not used. Answers true at once, tracing nothing, when connected.
  // Otherwise false when the parameter record cannot be allocated or the device does not open
  // (nothing else is done); else the module is asked and, when disabled, enabled (failures there
  // are traced and passed over), and the answer is whether the embedded control connected to the
  // shared engine state.
  [[nodiscard]] bool Initialize(uintptr_t first, uint32_t number, uintptr_t third) override;
  // Disconnects from the shared engine state; the device stays open. Always true.
  bool Uninitialize() override;
  // True when the engine took the value, made a block, and the block reached the module. The
  // shared engine state keeps the new value when only the delivery failed.
  [[nodiscard]] bool SetParameter(uint32_t id, double value) override;
  // Reading back is not supported: traces a warning, answers false, leaves *value as it was.
  [[nodiscard]] bool GetParameter(uint32_t id, double* value) override;

  // Result of the last channel operation (0 success, 1 command out of range, 2 device not opened,
  // 3 request failed).
  [[nodiscard]] int32_t LastStatus() const { return m_nLastStatus; }

 private:
  [[nodiscard]] static uint32_t ChooseModuleId(const halvo::os::RegistryKey& general);
  void QueryModule();
  void EnableModuleIfDisabled();
  // Sends the block the engine update left in the parameter record (session lock held).
  [[nodiscard]] bool DeliverBlock();

  int32_t m_nLastStatus = 0;
  AdspDevice m_AdspDevice;
  AdspRequestHeader m_Header{};
  AdspApiVersion m_ApiVersion{};
  AdspModuleInfo m_ModuleInfo{};
  AdspModuleStatus m_Status{};
  // The SetParameter request of every change, allocated by the first Initialize.
  AdspParameterRecord m_ParameterRecord;
};
