// The access list given to the named objects that the clients of one session share (the engine
// state section and its session lock).
//
// Whoever loads the library shares them: the interactive user's programs, and in the services'
// session the audio service, which runs as LOCAL SERVICE, and programs running as SYSTEM. The
// list grants exactly those three accounts (the creating process's own user, SYSTEM and LOCAL
// SERVICE) the rights a sharer needs and nobody else anything; it is protected, so no inherited
// entry widens it. A null access list (everyone, everything) is never used.
#pragma once

#include <windows.h>

namespace halvo::os::win32 {

// A self-relative security descriptor, freed with LocalFree by its owner.
class SecurityDescriptor {
 public:
  SecurityDescriptor() = default;
  explicit SecurityDescriptor(PSECURITY_DESCRIPTOR descriptor) : m_Descriptor(descriptor) {}
  SecurityDescriptor(SecurityDescriptor&& other) noexcept : m_Descriptor(other.Release()) {}
  SecurityDescriptor& operator=(SecurityDescriptor&& other) noexcept;
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  ~SecurityDescriptor();

  [[nodiscard]] PSECURITY_DESCRIPTOR Get() const { return m_Descriptor; }
  [[nodiscard]] PSECURITY_DESCRIPTOR Release();

 private:
  PSECURITY_DESCRIPTOR m_Descriptor = nullptr;
};

// Builds the descriptor that grants `rights` to the current user, SYSTEM and LOCAL SERVICE.
// Holds nothing when the process's user cannot be learnt or the descriptor cannot be built.
[[nodiscard]] SecurityDescriptor BuildSessionDescriptor(DWORD rights);

// Frees a descriptor released from a SecurityDescriptor. Harmless for null.
void FreeSessionDescriptor(PSECURITY_DESCRIPTOR descriptor);

}  // namespace halvo::os::win32
