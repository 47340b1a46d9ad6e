#include "os/win32/session_access.h"

#include <sddl.h>

#include <cstdio>
#include <cwchar>

namespace halvo::os::win32 {
namespace {

// Room for the user's SID text and the descriptor text built around it.
constexpr size_t kDescriptorTextCapacity = 512;

// A token handle that closes itself.
class TokenHandle {
 public:
  TokenHandle() { ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &m_Handle); }
  ~TokenHandle() {
    if (m_Handle != nullptr) {
      ::CloseHandle(m_Handle);
    }
  }
  TokenHandle(const TokenHandle&) = delete;
  TokenHandle& operator=(const TokenHandle&) = delete;
  [[nodiscard]] HANDLE Get() const { return m_Handle; }

 private:
  HANDLE m_Handle = nullptr;
};

// The SID text of the process's user ("S-1-5-21-..."); false when it cannot be learnt.
bool CurrentUserSid(wchar_t* out, size_t capacity) {
  TokenHandle token;
  if (token.Get() == nullptr) {
    return false;
  }
  // TOKEN_USER followed by the SID it points to; SECURITY_MAX_SID_SIZE bounds the SID.
  alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  if (!::GetTokenInformation(token.Get(), TokenUser, buffer, sizeof buffer, &length)) {
    return false;
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer);
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) {
    return false;
  }
  bool fits = std::wcslen(text) < capacity;
  if (fits) {
    std::wcscpy(out, text);
  }
  ::LocalFree(text);
  return fits;
}

}  // namespace

SecurityDescriptor& SecurityDescriptor::operator=(SecurityDescriptor&& other) noexcept {
  if (this != &other) {
    FreeSessionDescriptor(m_Descriptor);
    m_Descriptor = other.Release();
  }
  return *this;
}

SecurityDescriptor::~SecurityDescriptor() {
  FreeSessionDescriptor(m_Descriptor);
}

PSECURITY_DESCRIPTOR SecurityDescriptor::Release() {
  PSECURITY_DESCRIPTOR descriptor = m_Descriptor;
  m_Descriptor = nullptr;
  return descriptor;
}

SecurityDescriptor BuildSessionDescriptor(DWORD rights) {
  wchar_t user[SECURITY_MAX_SID_SIZE * 4];
  if (!CurrentUserSid(user, sizeof user / sizeof user[0])) {
    return SecurityDescriptor();
  }
  // D:P = protected access list; one allow entry each for the user, SYSTEM (SY) and LOCAL
  // SERVICE (LS), nothing for anyone else.
  wchar_t text[kDescriptorTextCapacity];
  int written = std::swprintf(
      text, kDescriptorTextCapacity, L"D:P(A;;0x%lx;;;%ls)(A;;0x%lx;;;SY)(A;;0x%lx;;;LS)",
      static_cast<unsigned long>(rights), user, static_cast<unsigned long>(rights),
      static_cast<unsigned long>(rights));
  if (written <= 0) {
    return SecurityDescriptor();
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
    return SecurityDescriptor();
  }
  return SecurityDescriptor(descriptor);
}

void FreeSessionDescriptor(PSECURITY_DESCRIPTOR descriptor) {
  if (descriptor != nullptr) {
    ::LocalFree(descriptor);
  }
}

}  // namespace halvo::os::win32
