/*
 * Composes the full name in a local buffer, has m_Memory open the section under it, and clears the
 * bytes only when that call found no existing section.
 */
#include "Platform/CEmbedded/Application/WindowsEmbeddedControl/SharedSection.h"

#include <cstring>
#include <string>

namespace {

using Units = std::char_traits<char16_t>;

}  // namespace

bool CSharedSection::ComposeName(const char16_t* name, char16_t (&fullName)[kNameCapacity]) {
  fullName[0] = 0;
  if (name == nullptr || name[0] == 0) {
    return false;
  }
  size_t length = 0;
  // Reads at most 254 units, so a longer name stops at 254 and is refused, while 253 fills
  // fullName exactly: 6 + 253 + 1 = 260.
  while (length <= kMaxNameUnits && name[length] != 0) {
    ++length;
  }
  if (length > kMaxNameUnits) {
    return false;
  }
  Units::copy(fullName, kNamespacePrefix, kPrefixUnits);
  Units::copy(fullName + kPrefixUnits, name, length);
  fullName[kPrefixUnits + length] = 0;
  return true;
}

bool CSharedSection::Open(const char16_t* name, uint32_t size, bool* existed) {
  char16_t fullName[kNameCapacity];
  if (IsOpen() || !ComposeName(name, fullName)) {
    return false;
  }
  // A local flag, so that a failed open leaves the caller's *existed untouched.
  bool found = false;
  if (!m_Memory.Open(fullName, size, &found)) {
    return false;
  }
  if (!found) {
    // A new section is zero-filled by the system already; this makes it so on every target.
    std::memset(m_Memory.View(), 0, m_Memory.Size());
  }
  if (existed != nullptr) {
    *existed = found;
  }
  return true;
}
