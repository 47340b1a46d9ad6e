// POSIX body of the device-interface concern: the simulated DSP driver's Unix-domain sockets.
//
// An interface set is the sorted list of entries in $HALVO_DEVICE_ROOT/{class GUID}/ (dot-files
// left out); an entry that is not a socket is an interface that cannot report its path. A device
// handle is a connected stream socket, an event an eventfd. Every request completes before
// IoControl returns (the simulator answers in order on one stream), so the event is signalled at
// once and the overlapped result is already in the record. The framing is in docs/adspsim.md.
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "os/device_interface.h"

namespace halvo::os {
namespace {

constexpr char kDeviceRootVariable[] = "HALVO_DEVICE_ROOT";
// The simulator's framing: data follows the request for this code (commands) and follows a
// successful answer for every other code (queries).
constexpr uint32_t kCommandIoControlCode = 0x22E5DE;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kMaxDataBytes = 64017;  // the largest record of the driver interface
constexpr uint32_t kInterfaceActive = 1;   // SPINT_ACTIVE

// The one place where errno becomes a Win32 system error number.
uint32_t SystemErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return kErrorGenFailure;  // a failure without a reason is still a failure
    case ENOENT:
      return kErrorFileNotFound;
    case ENOTDIR:
    case ELOOP:
      return kErrorPathNotFound;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBADF:
    case ENOTSOCK:
      return kErrorInvalidHandle;
    case ENOMEM:
    case ENOBUFS:
      return kErrorNotEnoughMemory;
    case EINVAL:
    case EFAULT:
      return kErrorInvalidParameter;
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
    case ESHUTDOWN:
      return kErrorBrokenPipe;
    case EBUSY:
      return kErrorBusy;
    case ENAMETOOLONG:
      return kErrorFilenameExcedRange;
    case ECONNREFUSED:
      return kErrorConnectionRefused;
    case ETIMEDOUT:
      return kErrorTimeout;
    default:
      return kErrorGenFailure;
  }
}

uint32_t LastSystemError() {
  return SystemErrorFromErrno(errno);
}

std::string DefaultDeviceRoot() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/halvo-devices";
  return "/tmp/halvo-" + std::to_string(geteuid()) + "/devices";
}

// The default folder under /tmp could have been made by another user: use it only when this user
// owns it and nobody else may write to it.
uint32_t CheckPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return errno == ENOENT ? kErrorSuccess : LastSystemError();
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)))
    return kErrorAccessDenied;
  return kErrorSuccess;
}

struct InterfaceSet {
  Guid interfaceClass;
  std::string folder;
  std::vector<std::string> names;
};

InterfaceSet* FromHandle(NativeHandle set) {
  return reinterpret_cast<InterfaceSet*>(set);
}

// The detail record: a size member, then the socket path with its terminator.
struct DetailRecord {
  uint32_t size;
  char path[4];  // runs to the end of the record
};
constexpr uint32_t kDetailHeadBytes = offsetof(DetailRecord, path);

uint32_t ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  // A class without a folder has no present interface: an empty set, as the system gives.
  if (dir == nullptr) return (errno == ENOENT || errno == ENOTDIR) ? 0 : LastSystemError();
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names->emplace_back(entry->d_name);
  }
  const int readError = errno;
  closedir(dir);
  if (readError != 0) return SystemErrorFromErrno(readError);
  std::sort(names->begin(), names->end());
  return kErrorSuccess;
}

const std::string* EntryName(NativeHandle set, const InterfaceEntry& entry) {
  if (set == kInvalidHandle || set == 0) return nullptr;
  const InterfaceSet* interfaces = FromHandle(set);
  if (entry.reserved >= interfaces->names.size()) return nullptr;
  return &interfaces->names[entry.reserved];
}

// The socket path of an entry, or the reason why the entry cannot report one.
uint32_t SocketPath(NativeHandle set, const InterfaceEntry& entry, std::string* path) {
  const std::string* name = EntryName(set, entry);
  if (name == nullptr) return kErrorInvalidParameter;
  *path = FromHandle(set)->folder + "/" + *name;
  struct stat info {};
  if (lstat(path->c_str(), &info) != 0) return LastSystemError();
  if (!S_ISSOCK(info.st_mode)) return kErrorNotFound;
  if (path->size() >= sizeof(sockaddr_un::sun_path)) return kErrorFilenameExcedRange;
  return kErrorSuccess;
}

class SendBuffers {
 public:
  void Add(const void* data, std::size_t bytes) {
    m_Parts[m_nParts++] = iovec{const_cast<void*>(data), bytes};
  }
  // Sends every part, however the stream splits them. Never raises SIGPIPE.
  [[nodiscard]] uint32_t SendAll(int socket) {
    std::size_t first = 0;
    while (first < m_nParts) {
      msghdr message{};
      message.msg_iov = &m_Parts[first];
      message.msg_iovlen = m_nParts - first;
      const ssize_t sent = sendmsg(socket, &message, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        return LastSystemError();
      }
      auto left = static_cast<std::size_t>(sent);
      while (first < m_nParts && left >= m_Parts[first].iov_len) left -= m_Parts[first++].iov_len;
      if (first < m_nParts) {
        m_Parts[first].iov_base = static_cast<char*>(m_Parts[first].iov_base) + left;
        m_Parts[first].iov_len -= left;
      }
    }
    return kErrorSuccess;
  }

 private:
  iovec m_Parts[4]{};
  std::size_t m_nParts = 0;
};

// Reads exactly `bytes`; the peer closing the stream first is a broken pipe.
uint32_t ReceiveAll(int socket, void* buffer, std::size_t bytes) {
  auto* out = static_cast<char*>(buffer);
  while (bytes > 0) {
    const ssize_t got = recv(socket, out, bytes, 0);
    if (got == 0) return kErrorBrokenPipe;
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastSystemError();
    }
    out += got;
    bytes -= static_cast<std::size_t>(got);
  }
  return kErrorSuccess;
}

void StoreLittleEndian(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLittleEndian(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

bool IsDescriptor(NativeHandle handle) {
  return handle <= static_cast<NativeHandle>(INT_MAX);
}

// One request and its answer on the simulator's stream. Returns the transport's error (0 when a
// whole answer arrived); the simulator's status for the request goes to *status.
uint32_t Transact(int socket, uint32_t ioControlCode, const void* header, void* data,
                  uint32_t dataBytes, uint32_t* status, uint32_t* transferred) {
  uint8_t code[4];
  uint8_t length[4];
  StoreLittleEndian(code, ioControlCode);
  StoreLittleEndian(length, dataBytes);
  const bool sendsData = ioControlCode == kCommandIoControlCode;
  SendBuffers request;
  request.Add(code, sizeof code);
  request.Add(header, kHeaderBytes);
  request.Add(length, sizeof length);
  if (sendsData && dataBytes > 0) request.Add(data, dataBytes);
  uint32_t error = request.SendAll(socket);
  uint8_t answer[4];
  if (error == kErrorSuccess) error = ReceiveAll(socket, answer, sizeof answer);
  if (error != kErrorSuccess) return error;
  *status = LoadLittleEndian(answer);
  *transferred = 0;
  if (*status != kErrorSuccess) return kErrorSuccess;
  if (!sendsData) error = ReceiveAll(socket, data, dataBytes);
  if (error == kErrorSuccess) *transferred = dataBytes;
  return error;
}

class PosixDeviceApi final : public DeviceApi {
 public:
  uint32_t OpenInterfaceSet(const Guid& interfaceClass, NativeHandle* set) override {
    try {
      const char* configured = std::getenv(kDeviceRootVariable);
      std::string root;
      if (configured != nullptr && configured[0] != '\0') {
        root = configured;
      } else {
        root = DefaultDeviceRoot();
        const uint32_t error = CheckPrivateFolder(root.substr(0, root.rfind('/')));
        if (error != kErrorSuccess) return error;
      }
      char guidText[kGuidTextLength + 1];
      FormatGuid(interfaceClass, guidText);
      auto interfaces = std::make_unique<InterfaceSet>();
      interfaces->interfaceClass = interfaceClass;
      interfaces->folder = root + "/" + guidText;
      const uint32_t error = ListFolder(interfaces->folder, &interfaces->names);
      if (error != kErrorSuccess) return error;
      *set = reinterpret_cast<NativeHandle>(interfaces.release());
      return kErrorSuccess;
    } catch (const std::bad_alloc&) {
      return kErrorNotEnoughMemory;
    }
  }

  void CloseInterfaceSet(NativeHandle set) override {
    if (set != kInvalidHandle) delete FromHandle(set);
  }

  uint32_t EnumInterface(NativeHandle set, const Guid& interfaceClass, uint32_t index,
                         InterfaceEntry* entry) override {
    if (set == kInvalidHandle || set == 0 || entry == nullptr ||
        entry->size != sizeof(InterfaceEntry))
      return kErrorInvalidParameter;
    const InterfaceSet* interfaces = FromHandle(set);
    if (std::memcmp(&interfaces->interfaceClass, &interfaceClass, sizeof(Guid)) != 0 ||
        index >= interfaces->names.size())
      return kErrorNoMoreItems;
    entry->interfaceClass = interfaceClass;
    entry->flags = kInterfaceActive;
    entry->reserved = index;
    return kErrorSuccess;
  }

  uint32_t QueryInterfaceDetailSize(NativeHandle set, const InterfaceEntry& entry,
                                    uint32_t* requiredBytes) override {
    try {
      std::string path;
      const uint32_t error = SocketPath(set, entry, &path);
      if (error != kErrorSuccess) return error;
      *requiredBytes = kDetailHeadBytes + static_cast<uint32_t>(path.size()) + 1;
      return kErrorInsufficientBuffer;
    } catch (const std::bad_alloc&) {
      return kErrorNotEnoughMemory;
    }
  }

  uint32_t ReadInterfaceDetail(NativeHandle set, const InterfaceEntry& entry, void* record,
                               uint32_t recordBytes) override {
    try {
      std::string path;
      const uint32_t error = SocketPath(set, entry, &path);
      if (error != kErrorSuccess) return error;
      if (record == nullptr || recordBytes < kDetailHeadBytes + path.size() + 1)
        return kErrorInsufficientBuffer;
      auto* detail = static_cast<DetailRecord*>(record);
      detail->size = kDetailHeadBytes;
      std::memcpy(static_cast<char*>(record) + kDetailHeadBytes, path.c_str(), path.size() + 1);
      return kErrorSuccess;
    } catch (const std::bad_alloc&) {
      return kErrorNotEnoughMemory;
    }
  }

  uint32_t OpenDevice(const void* detailRecord, NativeHandle* device) override {
    if (detailRecord == nullptr) return kErrorInvalidParameter;
    const char* path = static_cast<const char*>(detailRecord) + kDetailHeadBytes;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = strnlen(path, sizeof address.sun_path);
    if (length >= sizeof address.sun_path) return kErrorFilenameExcedRange;
    std::memcpy(address.sun_path, path, length + 1);
    const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socketFd < 0) return LastSystemError();
    int result;
    do {
      result = connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const uint32_t error = LastSystemError();
      close(socketFd);
      return error;
    }
    *device = static_cast<NativeHandle>(socketFd);
    return kErrorSuccess;
  }

  NativeHandle CreateAutoResetEvent() override {
    const int event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return event < 0 ? kInvalidHandle : static_cast<NativeHandle>(event);
  }

  void CloseHandle(NativeHandle handle) override {
    if (handle != kInvalidHandle && IsDescriptor(handle)) close(static_cast<int>(handle));
  }

  uint32_t IoControl(NativeHandle device, uint32_t ioControlCode, const void* input,
                     uint32_t inputBytes, void* output, uint32_t outputBytes,
                     OverlappedRecord* overlapped) override {
    if (device == kInvalidHandle || !IsDescriptor(device)) return kErrorInvalidHandle;
    if (overlapped == nullptr || input == nullptr || inputBytes != kHeaderBytes ||
        outputBytes > kMaxDataBytes || (output == nullptr && outputBytes > 0))
      return kErrorInvalidParameter;
    const int socketFd = static_cast<int>(device);
    uint32_t status = kErrorGenFailure;
    uint32_t transferred = 0;
    const uint32_t transport =
        Transact(socketFd, ioControlCode, input, output, outputBytes, &status, &transferred);
    if (transport != kErrorSuccess) {
      // The stream stops mid-frame: no later request may read its remains.
      shutdown(socketFd, SHUT_RDWR);
      status = transport;
    }
    overlapped->internal = status;
    overlapped->internalHigh = transferred;
    if (status != kErrorSuccess) return status;
    SignalEvent(overlapped->event);
    return kErrorSuccess;
  }

  void WaitEvent(NativeHandle event) override {
    // The request has completed already: taking the signal resets the auto-reset event.
    if (event == kInvalidHandle || !IsDescriptor(event)) return;
    uint64_t count = 0;
    ssize_t got;
    do {
      got = read(static_cast<int>(event), &count, sizeof count);
    } while (got < 0 && errno == EINTR);
  }

  uint32_t OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                            uint32_t* bytes) override {
    if (device == kInvalidHandle || overlapped == nullptr) return kErrorInvalidHandle;
    if (bytes != nullptr) *bytes = static_cast<uint32_t>(overlapped->internalHigh);
    return static_cast<uint32_t>(overlapped->internal);
  }

 private:
  static void SignalEvent(NativeHandle event) {
    if (event == kInvalidHandle || !IsDescriptor(event)) return;
    const uint64_t one = 1;
    ssize_t written;
    do {
      written = write(static_cast<int>(event), &one, sizeof one);
    } while (written < 0 && errno == EINTR);
  }
};

}  // namespace

DeviceApi& SystemDeviceApi() {
  static PosixDeviceApi api;
  return api;
}

std::string DescribeInterfaceSearch(const Guid& interfaceClass) {
  char guidText[kGuidTextLength + 1];
  FormatGuid(interfaceClass, guidText);
  const char* configured = std::getenv(kDeviceRootVariable);
  const bool chosen = configured != nullptr && configured[0] != '\0';
  const std::string root = chosen ? configured : DefaultDeviceRoot();
  return "looked for the DSP device in " + root + "/" + guidText + "/ (" +
         (chosen
              ? std::string("the device root from ") + kDeviceRootVariable
              : std::string("the default device root; ") + kDeviceRootVariable + " names another") +
         "); the simulated driver serves one there: adspsim --root " + root;
}

}  // namespace halvo::os
