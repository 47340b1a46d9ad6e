/*
 * Keeps one handle of the control library open, sends parameter changes through it and copies the
 * shared engine state on request. The public methods take m_Mutex; OpenLocked and CloseLocked
 * expect it to be held already. Changes go through the library's functions, while Snapshot reads
 * the shared section directly under m_Lock. The handle can be open without the section, in which
 * case changes still go out but Snapshot returns nothing.
 */
#include "live_session.h"

#include <cstring>
#include <string>

#include "Platform/CEmbedded/Application/OrvasonicIntelHaswell/IntelHaswellImpl.h"
#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/SharedSection.h"
#include "os/registry.h"

namespace halvo::serve {
namespace {

// "Local\" + the section name the library opens, as one UTF-16 text.
std::u16string SectionObjectName() {
  std::u16string name(CSharedSection::kNamespacePrefix);
  // Widening one char at a time gives the right UTF-16 text for ASCII names only.
  for (const char* c = CIntelHaswellManage::kSectionName; *c != '\0'; ++c) {
    name.push_back(static_cast<char16_t>(*c));
  }
  return name;
}

}  // namespace

// Falls back to the default module unless the value is a readable Dword with the option bit set.
uint32_t ConfiguredModuleId() {
  const os::RegistryKey general = os::RegistryKey::OpenLocalMachine(os::kGeneralKey);
  uint32_t options = 0;
  uint32_t size = sizeof options;
  os::RegType type = os::RegType::None;
  const bool alternate =
      general.IsOpen() && general.QueryValue(u"OrvasonicOptions", &options, &size, &type) &&
      type == os::RegType::Dword && (options & CIntelHaswellManage::kAlternateModuleOption) != 0;
  return alternate ? CIntelHaswellManage::kAlternateModuleId
                   : CIntelHaswellManage::kDefaultModuleId;
}

LiveSession::LiveSession(const LibraryFunctions& library) : m_Library(library) {
  m_Status.moduleId = ConfiguredModuleId();
  // The result is ignored on purpose: without a device the object still exists, and a later
  // Reconnect or SetParameter tries again.
  Reconnect();
}

LiveSession::~LiveSession() {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  CloseLocked();
}

bool LiveSession::Reconnect() {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  return m_Handle != nullptr || OpenLocked();
}

// The result tells only whether a handle is open. It is true even when the shared state can't be
// read; lastError reports that.
bool LiveSession::OpenLocked() {
  m_Handle = m_Library.initialize(nullptr, 0, nullptr);
  if (m_Handle == nullptr) {
    m_Status.connected = false;
    m_Status.lastError = "the control library could not open the effect module (no device?)";
    return false;
  }
  // The handle holds the section, so this opens the one the library created and initialised.
  const std::u16string name = SectionObjectName();
  bool existed = false;
  // If the section did not exist before, this call would have made a new one that the library
  // doesn't use, so it counts as a failure. Both objects are closed together, so an open section
  // implies an open lock.
  if (!m_Section.Open(name.c_str(), orvasonic::kEngineStateBytes, &existed) || !existed ||
      !m_Lock.Open(name.c_str())) {
    m_Section.Close();
    m_Lock.Close();
    m_Status.lastError = "the shared engine state cannot be read";
  }
  m_Status.connected = m_Library.isConnectionActive(m_Handle) != 0;
  if (m_Status.connected && m_Section.IsOpen()) m_Status.lastError.clear();
  return true;
}

void LiveSession::CloseLocked() {
  m_Section.Close();
  m_Lock.Close();
  // The check makes closing harmless when no handle was ever opened.
  if (m_Handle != nullptr) static_cast<void>(m_Library.uninitialize(m_Handle));
  m_Handle = nullptr;
  m_Status.connected = false;
}

bool LiveSession::SetParameter(uint32_t id, double value, bool sendsBlock) {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  // Tries to open a handle on demand, so a device that appears later is picked up by the next
  // change.
  if (m_Handle == nullptr && !OpenLocked()) return false;
  const bool taken = m_Library.setParameter(m_Handle, id, value) != 0;
  // Counts changes handed to the library, including those it did not take.
  ++m_Status.changesSent;
  m_Status.connected = m_Library.isConnectionActive(m_Handle) != 0;
  if (!taken && sendsBlock) {
    m_Status.lastError = "the control library did not take parameter " + std::to_string(id) +
                         " (the engine "
                         "does not act on it, or the effect module did not receive its block)";
  }
  return taken;
}

std::optional<orvasonic::EngineSection> LiveSession::Snapshot() {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  if (!m_Section.IsOpen()) return std::nullopt;
  // The guard lives until the return, so the lock covers the whole copy. m_Mutex is taken first
  // and the session lock second; keep that order.
  const os::SessionLock::Guard guard = m_Lock.Acquire();
  if (!guard.IsHeld()) return std::nullopt;
  orvasonic::EngineSection copy;
  std::memcpy(&copy, m_Section.View(), sizeof copy);
  return copy;
}

SessionStatus LiveSession::Status() {
  const std::lock_guard<std::mutex> hold(m_Mutex);
  return m_Status;
}

}  // namespace halvo::serve
