/*
 * Joins an object name and its suffix into one fixed-size buffer, checking both lengths before
 * anything is copied.
 */
#include "os/shared_memory.h"

#include <string>

namespace halvo::os {

bool SharedMemory::ComposeName(const char16_t* objectName, const char16_t* suffix, FullName& out) {
  using Units = std::char_traits<char16_t>;
  out[0] = 0;
  if (objectName == nullptr || objectName[0] == 0 || suffix == nullptr) {
    return false;
  }
  const size_t length = Units::length(objectName);
  const size_t suffixLength = Units::length(suffix);
  if (length >= kObjectNameCapacity || suffixLength > kMaxNameSuffixUnits) {
    return false;
  }
  Units::copy(out, objectName, length);
  // The added unit is the terminator: at most 259 + 16 + 1 = 276 units, exactly FullName's size.
  Units::copy(out + length, suffix, suffixLength + 1);
  return true;
}

}  // namespace halvo::os
