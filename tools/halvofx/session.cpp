/*
 * Opens one handle of the control library through the function pointers it is given and ties that
 * handle's life to an object. Open is the one way to get a session; Set then works on the handle
 * until the destructor gives it back.
 */
#include "session.h"

#include <string>

#include "device/AdspDevice.h"
#include "os/device_interface.h"

namespace halvo::halvofx {
namespace {

// Labels the handle's trace lines, so that a viewer of the trace can tell the tool's handles apart.
constexpr char kClientName[] = "halvofx";

}  // namespace

std::unique_ptr<LibrarySession> LibrarySession::Open(const SessionFunctions& functions,
                                                     std::FILE* err) {
  const HalvoFxHandle handle = functions.initialize(kClientName, 0, nullptr);
  if (handle == nullptr) {
    std::fputs(
        "halvofx: no connection to the effect module (HalvoFX_Initialize gave no handle: no DSP "
        "device, or the shared engine state could not be mapped)\n",
        err);
    std::fprintf(err, "halvofx: %s\n", os::DescribeInterfaceSearch(kAdspInterfaceClass).c_str());
    return nullptr;
  }
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  return std::unique_ptr<LibrarySession>(new LibrarySession(functions, handle));
}

LibrarySession::~LibrarySession() {
  static_cast<void>(m_Functions.uninitialize(m_Handle));
}

bool LibrarySession::Set(uint32_t id, double value) const {
  return m_Functions.setParameter(m_Handle, id, value) != 0;
}

}  // namespace halvo::halvofx
