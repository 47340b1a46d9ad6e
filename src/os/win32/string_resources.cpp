/*
 * Copies one string from a module's string table into the caller's buffer and returns its length
 * without the NUL, or 0 when there is nothing to copy. LoadStringResource walks the raw resource
 * block first, through StringExists and BlockHasString, and calls LoadStringW only for an entry
 * found there and not empty. Strings lie sixteen to a block, so an identifier splits into a block
 * name and an entry index.
 */
#include "os/string_resources.h"

#include <windows.h>

#include <climits>

#include "os/fault_injection.h"

namespace halvo::os {
namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units are wchar_t on Windows");

constexpr uint32_t kStringsPerBlock = 16;

// Whether entry `index` of a string-table block is there and not empty, walking the entries
// before it without ever reading past the block's size.
bool BlockHasString(const uint16_t* block, size_t units, uint32_t index) {
  size_t pos = 0;
  for (uint32_t entry = 0; entry < index; ++entry) {
    if (pos >= units) {
      return false;
    }
    // An entry is a length unit followed by that many characters, so an empty one is a lone 0. A
    // length that runs past the block is caught by the next check of pos.
    pos += 1 + size_t{block[pos]};
  }
  return pos < units && block[pos] != 0 && pos + 1 + size_t{block[pos]} <= units;
}

bool StringExists(HMODULE module, uint32_t id) {
  // Block names start at 1: identifier 17 is entry 1 of block 2.
  const WORD blockName = static_cast<WORD>(id / kStringsPerBlock + 1);
  HRSRC resource = FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(blockName),
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (resource == nullptr) {
    return false;
  }
  const DWORD bytes = SizeofResource(module, resource);
  HGLOBAL loaded = LoadResource(module, resource);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    return false;
  }
  return BlockHasString(static_cast<const uint16_t*>(data), bytes / sizeof(uint16_t),
                        id % kStringsPerBlock);
}

}  // namespace

size_t LoadStringResource(ModuleHandle module, uint32_t id, char16_t* out, size_t capacity) {
  if (out == nullptr || capacity == 0) {
    return 0;  // LoadStringW would hand out a pointer into the resource for capacity 0
  }
  out[0] = u'\0';
  const auto hmodule = static_cast<HMODULE>(module);
  if (FaultInjected(OsConcern::kStringResources) || id > kMaxStringResourceId ||
      !StringExists(hmodule, id)) {
    return 0;
  }
  const int bounded = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  const int length = LoadStringW(hmodule, id, reinterpret_cast<wchar_t*>(out), bounded);
  if (length <= 0) {
    out[0] = u'\0';
    return 0;
  }
  return static_cast<size_t>(length);
}

}  // namespace halvo::os
