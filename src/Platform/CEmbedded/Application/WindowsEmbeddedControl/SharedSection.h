// CSharedSection: the named section that holds the engine state of every client of a session.
//
// The section is "Local\" followed by the caller's name, so the processes of one session share
// it and other sessions have their own. The first Open of a name in a session creates the section,
// zero-filled, and says so; later Opens, from this or another process, join it and see what the
// others wrote. The section lives while any client holds it; after the last client closed it
// (or died), the next Open creates a fresh zero section again. Access rules: see
// os/shared_memory.h.
//
// A CSharedSection belongs to one control object and takes no lock: whoever initialises or writes
// the engine blocks serialises that through the session lock (os/session_lock.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/shared_memory.h"

class CSharedSection {
 public:
  // The full name "Local\" + name is composed in kNameCapacity units, terminator included, which
  // leaves kMaxNameUnits for the caller's name.
  static constexpr size_t kNameCapacity = halvo::os::kObjectNameCapacity;
  static constexpr char16_t kNamespacePrefix[] = u"Local\\";
  static constexpr size_t kPrefixUnits = sizeof kNamespacePrefix / sizeof(char16_t) - 1;
  static constexpr size_t kMaxNameUnits = kNameCapacity - kPrefixUnits - 1;
  static_assert(kMaxNameUnits == 253);

  // Builds the access rules given to a section this object creates; closed.
  CSharedSection() = default;
  ~CSharedSection() { Close(); }
  CSharedSection(const CSharedSection&) = delete;
  CSharedSection& operator=(const CSharedSection&) = delete;

  // fullName := "Local\" + name. false, with fullName the empty text, when name is null, empty or
  // longer than kMaxNameUnits: a longer name is refused rather than cut into another's name.
  [[nodiscard]] static bool ComposeName(const char16_t* name, char16_t (&fullName)[kNameCapacity]);

  // Creates or opens the section "Local\" + name of `size` bytes and maps all of it. On success:
  // true, View() and Size() describe it, *existed (when not null) tells whether it existed, and a
  // section that did not exist holds `size` zero bytes. On failure (closed object required, name
  // refused by ComposeName, system failure): false, the object stays closed, *existed untouched.
  [[nodiscard]] bool Open(const char16_t* name, uint32_t size, bool* existed);

  // Unmaps and releases the section. Harmless on a closed object and when repeated.
  void Close() { m_Memory.Close(); }

  [[nodiscard]] bool IsOpen() const { return m_Memory.IsOpen(); }
  [[nodiscard]] void* View() const { return m_Memory.View(); }
  [[nodiscard]] uint32_t Size() const { return m_Memory.Size(); }

 private:
  halvo::os::SharedMemory m_Memory;  // size, view, mapping and the access rules
};
