#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/WindowsEmbeddedControl.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>

#include "engine/Orvasonic3Control.h"
#include "os/client_timeout.h"
#include "os/registry.h"
#include "os/text.h"
#include "params/ParamMap.h"
#include "trace/trace.h"

namespace {

using halvo::trace::Low32;

// The registry holds each seeded value as the 8 bytes of a little-endian double.
constexpr uint32_t kSeedValueBytes = sizeof(double);
// Byte offset, in a binary coefficient block, of the word the block trace line shows.
constexpr size_t kTracedWordOffset = 8;

static_assert(orvasonic::kEngineStateBytes == 11272);
static_assert(ORVASONIC3CONTROL_MAX_BLOCK_BYTES > kTracedWordOffset);

// The double whose little-endian bytes are value[0 .. size); missing high-order bytes are zero.
double SeedValue(const uint8_t (&value)[kSeedValueBytes], uint32_t size) {
  uint64_t bits = 0;
  for (uint32_t i = 0; i < size && i < kSeedValueBytes; ++i) {
    bits |= static_cast<uint64_t>(value[i]) << (8 * i);
  }
  double result = 0.0;
  std::memcpy(&result, &bits, sizeof result);
  return result;
}

// The registry value name "Param%u" of a parameter. Seeding composes one for each parameter of the
// render set, and the general trace formatter took about a fifth of a first client's seeding.
void ComposeSeedValueName(uint32_t id, char16_t (&name)[CWindowsEmbeddedControl::kValueNameUnits]) {
  constexpr char16_t kPrefix[] = u"Param";
  constexpr size_t kPrefixUnits = std::size(kPrefix) - 1;
  char digits[std::numeric_limits<uint32_t>::digits10 + 1];
  const char* const end = std::to_chars(std::begin(digits), std::end(digits), id).ptr;
  static_assert(kPrefixUnits + std::size(digits) < CWindowsEmbeddedControl::kValueNameUnits);
  char16_t* unit = std::copy(kPrefix, kPrefix + kPrefixUnits, name);
  unit = std::copy(static_cast<const char*>(digits), end, unit);
  *unit = u'\0';
}

uint32_t TracedWord(const uint8_t* block) {
  uint32_t word = 0;
  std::memcpy(&word, block + kTracedWordOffset, sizeof word);
  return word;
}

}  // namespace

CWindowsEmbeddedControl::CWindowsEmbeddedControl() = default;

CWindowsEmbeddedControl::~CWindowsEmbeddedControl() {
  CWindowsEmbeddedControl::Uninitialize();
  // m_Com uninitialises COM next, then m_Section closes (already closed), then the base goes.
}

bool CWindowsEmbeddedControl::Initialize(uintptr_t first, uint32_t /*number*/,
                                         uintptr_t /*third*/) {
  if (!m_bConnected) {
    Connect(reinterpret_cast<const char*>(first));
  }
  HALVO_TRACE(4, u"m_pOrvasonicParams = 0x%x m_pOrvasonicCoefs = 0x%x m_pOrvasonicStates = 0x%x",
              Low32(m_pOrvasonicParams), Low32(m_pOrvasonicCoefs), Low32(m_pOrvasonicStates));
  return m_bConnected;
}

void CWindowsEmbeddedControl::Connect(const char* name) {
  char16_t wideName[CSharedSection::kNameCapacity];
  char16_t objectName[CSharedSection::kNameCapacity];
  if (name == nullptr ||
      !halvo::os::AnsiToUtf16(name, wideName, CSharedSection::kNameCapacity).ok ||
      !CSharedSection::ComposeName(wideName, objectName) ||
      !m_SessionLock.Open(objectName, halvo::os::ClientTimeout())) {
    return;
  }
  {
    // Creation, initialisation and seeding are one step for every other client of the section:
    // a client that joins waits here until the creator has finished.
    const SessionGuard session = m_SessionLock.Acquire();
    if (!session.IsHeld()) {
      HALVO_TRACE(0, u"%s", u"CWindowsEmbeddedControl::Initialize : session lock error");
    }
    bool existed = false;
    if (session.IsHeld() && m_Section.Open(wideName, orvasonic::kEngineStateBytes, &existed)) {
      auto* view = static_cast<uint8_t*>(m_Section.View());
      m_pOrvasonicParams =
          reinterpret_cast<orvasonic::ParamsBlock*>(view + orvasonic::kParamsOffset);
      m_pOrvasonicCoefs = reinterpret_cast<orvasonic::CoefsBlock*>(view + orvasonic::kCoefsOffset);
      m_pOrvasonicStates =
          reinterpret_cast<orvasonic::StatesBlock*>(view + orvasonic::kStatesOffset);
    }
    m_bConnected = m_pOrvasonicParams != nullptr && m_pOrvasonicCoefs != nullptr &&
                   m_pOrvasonicStates != nullptr;
    if (m_bConnected && !existed) {
      // A change recorded for a section that is gone belongs to no state any more.
      m_SessionLock.ClearChange();
      Orvasonic3Control_Initialize(m_pOrvasonicParams, m_pOrvasonicCoefs, m_pOrvasonicStates,
                                   kSampleRate);
      static_cast<void>(LoadParametersFromRegistry());
    } else if (m_bConnected) {
      CompleteInterruptedChange();
    }
  }
  if (!m_bConnected) {
    m_Section.Close();
    m_SessionLock.Close();
  }
}

bool CWindowsEmbeddedControl::Uninitialize() {
  HALVO_TRACE(4, u"%s", u"CWindowsEmbeddedControl::Uninitialize()");
  delete[] m_pBinaryArray;
  m_pBinaryArray = nullptr;
  m_nBinaryArraySize = 0;
  m_nBinaryId = 0;
  m_Section.Close();
  m_SessionLock.Close();
  m_pOrvasonicParams = nullptr;
  m_pOrvasonicCoefs = nullptr;
  m_pOrvasonicStates = nullptr;
  m_bConnected = false;
  return true;
}

bool CWindowsEmbeddedControl::SetParameter(uint32_t id, double value) {
  const SessionGuard session = LockSession();
  return UpdateEngine(id, value);
}

bool CWindowsEmbeddedControl::IsConnectionActive() {
  return m_bConnected;
}

bool CWindowsEmbeddedControl::Reserved45() {
  return false;
}

CWindowsEmbeddedControl::SessionGuard CWindowsEmbeddedControl::LockSession() {
  SessionGuard session = m_SessionLock.Acquire();
  if (session.IsHeld() && m_bConnected) {
    CompleteInterruptedChange();
  }
  return session;
}

void CWindowsEmbeddedControl::CompleteInterruptedChange() {
  const std::optional<halvo::os::SessionLock::Change> change = m_SessionLock.InterruptedChange();
  if (!change) {
    return;
  }
  // The record stays until the change is made again: a holder that dies here leaves it for the
  // next one. Making it again redesigns the words from the stored settings.
  HALVO_TRACE(2, u"CWindowsEmbeddedControl : completing the change (%u, %g) of a client that ended",
              change->id, change->value);
  static_cast<void>(Orvasonic3Control_SetParameter(m_pOrvasonicParams, m_pOrvasonicCoefs,
                                                   change->id, change->value));
  m_SessionLock.ClearChange();
}

int32_t CWindowsEmbeddedControl::StoreInEngine(uint32_t id, double value) {
  // Recorded before the engine touches the blocks, cleared once it is done with them.
  m_SessionLock.RecordChange({id, value});
  const int32_t stored =
      Orvasonic3Control_SetParameter(m_pOrvasonicParams, m_pOrvasonicCoefs, id, value);
  m_SessionLock.ClearChange();
  return stored;
}

bool CWindowsEmbeddedControl::UpdateEngine(uint32_t id, double value) {
  HALVO_TRACE(4, u"Orvasonic3Control_SetParameter (%u, %g)", id, value);
  bool result = false;
  if (m_bConnected && !m_SessionLock.IsHeld()) {
    // Changing the shared blocks without the lock could lose another client's change.
    HALVO_TRACE(0, u"%s", u"CWindowsEmbeddedControl::SetParameter : session lock error");
  } else {
    if (m_pOrvasonicCoefs != nullptr && m_pBinaryArray == nullptr) {
      m_pBinaryArray = new (std::nothrow) uint8_t[ORVASONIC3CONTROL_MAX_BLOCK_BYTES];
    }
    if (m_pOrvasonicCoefs != nullptr && m_pBinaryArray != nullptr) {
      const int32_t stored = StoreInEngine(id, value);
      if (stored != ORVASONIC3CONTROL_OK) {
        HALVO_TRACE(0, u"%s", u"Orvasonic3Control_SetParameter : set parameter error");
      } else {
        m_nBinaryArraySize = ORVASONIC3CONTROL_MAX_BLOCK_BYTES;
        m_nBinaryId = 0;
        const int32_t made = Orvasonic3Control_CreateBinaryCoefficientsArray(
            m_pOrvasonicCoefs, id, &m_nBinaryId, m_pBinaryArray, &m_nBinaryArraySize);
        if (made == ORVASONIC3CONTROL_OK) {
          HALVO_TRACE(3, u"Binary ID %x, PARAM %x", m_nBinaryId, TracedWord(m_pBinaryArray));
          result = m_nBinaryArraySize > 0;
        } else if (made == ORVASONIC3CONTROL_NOT_HANDLED) {
          HALVO_TRACE(
              2,
              u"Orvasonic3Control_CreateBinaryCoefficientsArray : Parameter not recognized ID %d",
              static_cast<int32_t>(id));
        } else {
          HALVO_TRACE(0, u"%s",
                      u"Orvasonic3Control_CreateBinaryCoefficientsArray : create array error");
        }
      }
    }
  }
  HALVO_TRACE(7, u"%s(...)=%d", u"CWindowsEmbeddedControl::SetParameter", result);
  return result;
}

bool CWindowsEmbeddedControl::LoadParametersFromRegistry() {
  if (m_pOrvasonicParams == nullptr || m_pOrvasonicCoefs == nullptr ||
      m_pOrvasonicStates == nullptr) {
    return false;
  }
  const halvo::os::RegistryKey key =
      halvo::os::RegistryKey::OpenLocalMachine(halvo::os::kGeneralKey, /*notify=*/true);
  if (!key.IsOpen()) {
    return false;
  }
  CParamMap table(halvo::params::kRenderSet);
  if (!table.Build()) {
    return false;
  }
  // Seeding writes the shared blocks: under the session lock (taken already when Initialize seeds).
  const SessionGuard session = LockSession();
  if (!session.IsHeld()) {
    return false;
  }
  for (const halvo::params::ParamEntry* entry = table.First(); entry != nullptr;
       entry = table.Next()) {
    char16_t valueName[kValueNameUnits];
    ComposeSeedValueName(entry->id, valueName);
    uint8_t bytes[kSeedValueBytes] = {};
    uint32_t size = kSeedValueBytes;
    halvo::os::RegType type = halvo::os::RegType::None;
    if (!key.QueryValue(valueName, bytes, &size, &type) || type != halvo::os::RegType::Binary) {
      continue;  // missing, of another type, or longer than a double
    }
    const int32_t stored = StoreInEngine(entry->id, SeedValue(bytes, size));
    if (stored == ORVASONIC3CONTROL_NOT_HANDLED) {
      HALVO_TRACE(2, u"Orvasonic3Control_SetParameter : parameter not recognized ID - %d",
                  static_cast<int32_t>(entry->id));
    } else if (stored != ORVASONIC3CONTROL_OK) {
      HALVO_TRACE(0, u"%s", u"Orvasonic3Control_SetParameter : set parameter error");
    }
  }
  return true;
}
