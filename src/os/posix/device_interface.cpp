// POSIX body of the device-interface concern: the simulated DSP driver's Unix-domain sockets.
//
// An interface set is the sorted list of entries in $HALVO_DEVICE_ROOT/{class GUID}/ (dot-files
// left out); an entry that is not a socket is an interface that cannot report its path. A device
// handle is a connected stream socket. Every request completes before IoControl returns (the
// simulator answers in order on one stream), so the overlapped result is already in the record and
// nothing ever signals an event: an event is a number of its own above every descriptor, with no
// kernel object behind it, and a wait for one runs out its time. The framing is in docs/adspsim.md.
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "messages/quoted_text.h"
#include "os/client_timeout.h"
#include "os/device_interface.h"
#include "os/fault_injection.h"
#include "os/posix/held_turn.h"
#include "os/posix/lock_folder.h"
#include "os/posix/owned_place.h"

namespace halvo::os {
namespace {

constexpr char kDeviceRootVariable[] = "HALVO_DEVICE_ROOT";
// The simulator's framing: data follows the request for this code (commands) and follows a
// successful answer for every other code (queries).
constexpr uint32_t kCommandIoControlCode = 0x22E5DE;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kCodeBytes = 4;    // the I/O control code before the header, and ...
constexpr uint32_t kLengthBytes = 4;  // ... the data length after it
constexpr uint32_t kPrefixBytes = kCodeBytes + kHeaderBytes + kLengthBytes;
constexpr uint32_t kStatusBytes = 4;   // an answer's first word
constexpr uint32_t kSurplusBytes = 1;  // asked for beyond an answer's end, to see one that runs on
constexpr uint32_t kMaxDataBytes = 64017;  // the largest record of the driver interface
constexpr uint32_t kInterfaceActive = 1;   // SPINT_ACTIVE
// System error numbers lie below this; a status above it is no answer a driver gives.
constexpr uint32_t kMaxSystemError = 0xFFFF;
// Buffers of one request or answer: prefix and data; or status, data and surplus.
constexpr std::size_t kMaxParts = 3;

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
    case EAGAIN:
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

struct InterfaceSet {
  Guid interfaceClass;
  uid_t user = 0;  // the effective user, who must own the folders and sockets
  std::string folder;
  std::vector<std::string> names;
  // The entry whose socket was examined last, and what that found: a size query and the read of
  // the record that follows it examine the socket once.
  std::uintptr_t checkedEntry = UINTPTR_MAX;
  uint32_t checkedResult = kErrorSuccess;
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

struct DirectoryCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDirectory = std::unique_ptr<DIR, DirectoryCloser>;

uint32_t ListFolder(const std::string& folder, std::vector<std::string>* names) {
  const UniqueDirectory dir(opendir(folder.c_str()));
  // A class without a folder has no present interface: an empty set, as the system gives.
  if (!dir) return (errno == ENOENT || errno == ENOTDIR) ? 0 : LastSystemError();
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] != '.') names->emplace_back(entry->d_name);
  }
  if (errno != 0) return LastSystemError();
  std::sort(names->begin(), names->end());
  return kErrorSuccess;
}

// A device root that another user could change is refused; so is a class folder in it that is not
// this user's own. The one line on standard error names the place and what is wrong with it.
uint32_t RefusePlace(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "ERROR: %s refused: %s\n", what.c_str(), reason.c_str());
  std::fflush(stderr);
  return kErrorAccessDenied;
}

// Fills the set's folder and names from the root's class folder; a missing root or class folder
// is an empty set.
uint32_t OpenClassFolder(const std::string& root, const char* guidText, InterfaceSet* interfaces) {
  interfaces->user = geteuid();
  std::string canonicalRoot;
  std::string reason;
  const uint32_t rootError =
      posix::ResolveOwnedFolder(root, interfaces->user, &canonicalRoot, &reason);
  if (rootError == kErrorFileNotFound) return kErrorSuccess;
  if (rootError == kErrorAccessDenied)
    return RefusePlace("device root " + halvo::QuotedText(root), reason);
  if (rootError != kErrorSuccess) return rootError;
  interfaces->folder = canonicalRoot + "/" + guidText;
  struct stat info {};
  if (lstat(interfaces->folder.c_str(), &info) != 0)
    return errno == ENOENT ? kErrorSuccess : LastSystemError();
  if (!S_ISDIR(info.st_mode) || !posix::IsOwnedEntry(info, interfaces->user))
    return RefusePlace("interface folder " + halvo::QuotedText(interfaces->folder),
                       posix::NotOwnedReason(interfaces->folder, info, interfaces->user));
  return ListFolder(interfaces->folder, &interfaces->names);
}

const std::string* EntryName(NativeHandle set, const InterfaceEntry& entry) {
  if (set == kInvalidHandle || set == 0) return nullptr;
  const InterfaceSet* interfaces = FromHandle(set);
  if (entry.reserved >= interfaces->names.size()) return nullptr;
  return &interfaces->names[entry.reserved];
}

// Why the entry at `path` cannot report its socket path, or kErrorSuccess.
uint32_t CheckSocket(const std::string& path, uid_t user) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return LastSystemError();
  if (!S_ISSOCK(info.st_mode)) return kErrorNotFound;
  if (!posix::IsOwnedEntry(info, user)) return kErrorAccessDenied;
  if (path.size() >= sizeof(sockaddr_un::sun_path)) return kErrorFilenameExcedRange;
  return kErrorSuccess;
}

// The socket path of an entry, or the reason why the entry cannot report one.
uint32_t SocketPath(NativeHandle set, const InterfaceEntry& entry, std::string* path) {
  const std::string* name = EntryName(set, entry);
  if (name == nullptr) return kErrorInvalidParameter;
  InterfaceSet* interfaces = FromHandle(set);
  *path = interfaces->folder + "/" + *name;
  if (interfaces->checkedEntry != entry.reserved) {
    interfaces->checkedResult = CheckSocket(*path, interfaces->user);
    interfaces->checkedEntry = entry.reserved;
  }
  return interfaces->checkedResult;
}

// One open device handle: a stream socket to the simulator's interface, the socket path it was
// opened on (to open it again after the connection was dropped), the send and receive time
// limit currently set on the socket, and whether the stream must be looked at before the next
// request goes out.
struct Connection {
  std::string path;
  uint32_t limitMs = 0;  // the client timeout, read once when the device was opened
  uint32_t socketTimeoutMs = 0;
  bool dropped = false;
  // The last answer was a refusal. A faulty device may follow one with bytes of no request (the
  // data of a query, say), which the next request would take for its own answer.
  bool mayHoldLeftover = false;
};

// The device handles this body opened. A handle's entry is used only by the thread that carries
// its request (calls on one handle never overlap), so only finding, adding and removing entries
// take the table's lock; entries stay where they are while others come and go.
class ConnectionTable {
 public:
  // The connection's sockets start with their timeouts set to its limit.
  void Add(int socketFd, std::string path, uint32_t limitMs) {
    const std::lock_guard<std::mutex> guard(m_Lock);
    m_Connections[socketFd] = Connection{std::move(path), limitMs, limitMs, false};
  }
  Connection* Find(int socketFd) {
    const std::lock_guard<std::mutex> guard(m_Lock);
    const auto found = m_Connections.find(socketFd);
    return found == m_Connections.end() ? nullptr : &found->second;
  }
  void Remove(int socketFd) {
    const std::lock_guard<std::mutex> guard(m_Lock);
    m_Connections.erase(socketFd);
  }

 private:
  std::mutex m_Lock;
  std::unordered_map<int, Connection> m_Connections;
};

uint32_t SetSocketTimeouts(int socketFd, uint32_t limitMs) {
  const timeval limit{static_cast<time_t>(limitMs / 1000),
                      static_cast<suseconds_t>(limitMs % 1000) * 1000};
  if (setsockopt(socketFd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0 ||
      setsockopt(socketFd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0)
    return LastSystemError();
  return kErrorSuccess;
}

// The simulator runs as this user (or as the system): a socket served by anyone else is refused.
uint32_t CheckPeer(int socketFd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return LastSystemError();
  if (peer.uid != geteuid() && peer.uid != 0) return kErrorAccessDenied;
  return kErrorSuccess;
}

// A new stream socket connected to `path` within `limitMs`, its peer checked, its send and
// receive time limits set to `limitMs`.
uint32_t Connect(const std::string& path, uint32_t limitMs, posix::UniqueFd* connected) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return kErrorFilenameExcedRange;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  posix::UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socketFd.IsValid()) return LastSystemError();
  // The send limit also bounds the wait for a place in a full listening queue.
  uint32_t error = SetSocketTimeouts(socketFd.Get(), limitMs);
  if (error != kErrorSuccess) return error;
  int result;
  do {
    result = connect(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return LastSystemError();
  error = CheckPeer(socketFd.Get());
  if (error != kErrorSuccess) return error;
  *connected = std::move(socketFd);
  return kErrorSuccess;
}

// A run of buffers that one request sends or one answer fills, taken in order from any offset.
class Scatter {
 public:
  void Add(void* data, std::size_t bytes) {
    if (bytes > 0) m_Parts[m_nParts++] = iovec{data, bytes};
  }
  // The parts covering bytes [offset, end) into `out`; their count.
  std::size_t Slice(std::size_t offset, std::size_t end, iovec (&out)[kMaxParts]) const {
    std::size_t count = 0;
    std::size_t partStart = 0;
    for (std::size_t i = 0; i < m_nParts && partStart < end; ++i) {
      const std::size_t partEnd = partStart + m_Parts[i].iov_len;
      if (partEnd > offset) {
        const std::size_t from = std::max(offset, partStart);
        const std::size_t to = std::min(end, partEnd);
        out[count++] =
            iovec{static_cast<char*>(m_Parts[i].iov_base) + (from - partStart), to - from};
      }
      partStart = partEnd;
    }
    return count;
  }
  [[nodiscard]] std::size_t Bytes() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < m_nParts; ++i) total += m_Parts[i].iov_len;
    return total;
  }

 private:
  iovec m_Parts[kMaxParts]{};
  std::size_t m_nParts = 0;
};

// The socket's time limit for the next transfer of a request: the time left. Set again only when
// the time left has fallen below the limit in force by more than a little slack, so that a
// request whose transfers go at once costs no extra call; a transfer thus never outlasts the
// deadline by more than the slack.
uint32_t LimitNextTransfer(int socketFd, Connection& connection, WaitDeadline& deadline) {
  constexpr uint32_t kMaxSlackMs = 50;
  const uint32_t left = deadline.RemainingMs();
  if (left == 0) return kErrorTimeout;
  const uint32_t slack = std::min(connection.socketTimeoutMs / 20, kMaxSlackMs);
  if (left + slack >= connection.socketTimeoutMs) return kErrorSuccess;
  connection.socketTimeoutMs = left;
  return SetSocketTimeouts(socketFd, left);
}

// How long the holder of a turn that others wait for looks for its answer without sleeping:
// longer than the simulated driver takes to answer a change under load (20 to 60 µs), short
// enough that a slow or stopped driver costs a waiting processor little before it sleeps.
constexpr std::chrono::microseconds kAwakeAnswerLimit{100};

// One read into `parts`. A single buffer (a command's status and its surplus byte) is read with
// recv, which spares the kernel the message header's copy and checks of recvmsg.
ssize_t ReadParts(int socketFd, iovec* parts, std::size_t count, int flags) {
  if (count == 1) return recv(socketFd, parts[0].iov_base, parts[0].iov_len, flags);
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = count;
  return recvmsg(socketFd, &message, flags);
}

// The first read of an answer in a turn that other clients wait for. Their turns all wait for
// this one, and a thread that sleeps here is woken on a processor that may first have to be woken
// itself (on a virtual machine that costs about as much as the request). So it looks for the
// answer without sleeping, yielding the processor to whatever else wants it (the driver, on the
// same processor), for at most kAwakeAnswerLimit; then it sleeps in the read as before.
ssize_t ReceiveAwake(int socketFd, iovec* parts, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + kAwakeAnswerLimit;
  for (;;) {
    const ssize_t result = ReadParts(socketFd, parts, count, MSG_DONTWAIT);
    if (result >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return result;
    if (std::chrono::steady_clock::now() >= until) return ReadParts(socketFd, parts, count, 0);
    sched_yield();
  }
}

// A transfer error: a blocking call that ran out of time reports EAGAIN.
uint32_t TransferError() {
  return (errno == EAGAIN || errno == EWOULDBLOCK) ? kErrorTimeout : LastSystemError();
}

// True when a failed send says that the peer had ended the stream.
bool IsEndedStream(int error) {
  return error == EPIPE || error == ECONNRESET || error == ENOTCONN;
}

// Sends every byte of `request` before the deadline, however the stream splits it. Never raises
// SIGPIPE. *unsent is set when the peer had ended the stream before any byte went out: the
// request is then certainly not under way and may be sent again on a new connection.
uint32_t SendAll(int socketFd, Connection& connection, const Scatter& request,
                 WaitDeadline& deadline, bool* unsent) {
  const std::size_t total = request.Bytes();
  std::size_t sent = 0;
  while (sent < total) {
    const uint32_t error = LimitNextTransfer(socketFd, connection, deadline);
    if (error != kErrorSuccess) return error;
    msghdr message{};
    iovec parts[kMaxParts];
    message.msg_iov = parts;
    message.msg_iovlen = request.Slice(sent, total, parts);
    const ssize_t result = sendmsg(socketFd, &message, MSG_NOSIGNAL);
    if (result < 0 && errno != EINTR) {
      *unsent = sent == 0 && IsEndedStream(errno);
      return TransferError();
    }
    if (result > 0) sent += static_cast<std::size_t>(result);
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

// Event handles follow the descriptors' range and are never reused.
constexpr NativeHandle kFirstEventHandle = static_cast<NativeHandle>(INT_MAX) + 1;

bool IsEvent(NativeHandle handle) {
  return handle >= kFirstEventHandle && handle != kInvalidHandle;
}

// The answer to one request: exactly the status, followed by the data for a successful query.
// One byte more than that is asked for at every read, so that an answer that runs on is seen as
// what it is (a stream that can no longer be followed) instead of being left for the next
// request. The data buffer may be written also for a failed answer.
uint32_t ReceiveAnswer(int socketFd, Connection& connection, bool carriesData, void* data,
                       uint32_t dataBytes, WaitDeadline& deadline, uint32_t* status) {
  // The status, and for a command's answer the surplus byte right after it: one part to fill.
  uint8_t head[kStatusBytes + kSurplusBytes];
  uint8_t surplus[kSurplusBytes];
  Scatter answer;
  if (carriesData) {
    answer.Add(head, kStatusBytes);
    answer.Add(data, dataBytes);
    answer.Add(surplus, sizeof surplus);
  } else {
    answer.Add(head, sizeof head);
  }
  std::size_t expected = answer.Bytes() - kSurplusBytes;  // until the status says otherwise
  bool statusKnown = false;
  std::size_t got = 0;
  // Asked once: the turn is this request's until its answer is in.
  bool awake = posix::OthersWaitForHeldTurn();
  for (;;) {
    const uint32_t error = LimitNextTransfer(socketFd, connection, deadline);
    if (error != kErrorSuccess) return error;
    iovec parts[kMaxParts];
    const std::size_t count = answer.Slice(got, expected + kSurplusBytes, parts);
    const ssize_t result =
        awake ? ReceiveAwake(socketFd, parts, count) : ReadParts(socketFd, parts, count, 0);
    awake = false;
    if (result == 0) return kErrorBrokenPipe;  // the peer ended the stream before the answer
    if (result < 0 && errno != EINTR) return TransferError();
    if (result > 0) got += static_cast<std::size_t>(result);
    if (!statusKnown && got >= kStatusBytes) {
      statusKnown = true;
      *status = LoadLittleEndian(head);
      if (*status != kErrorSuccess) expected = kStatusBytes;
    }
    if (got > expected) return kErrorInvalidData;
    if (statusKnown && got == expected) break;
  }
  // A status no system gives is no answer: the stream is out of step.
  return *status > kMaxSystemError ? kErrorInvalidData : kErrorSuccess;
}

// One request and its answer on the simulator's stream, within the deadline. Returns the
// transport's error (0 when a whole answer of the right size arrived); the simulator's status for
// the request goes to *status. *unsent as for SendAll.
uint32_t Transact(int socketFd, Connection& connection, uint32_t ioControlCode, const void* header,
                  void* data, uint32_t dataBytes, WaitDeadline& deadline, uint32_t* status,
                  bool* unsent) {
  // The code, the header and the length in one part: a request is then one or two parts, like
  // the raw write of the same bytes.
  uint8_t prefix[kPrefixBytes];
  StoreLittleEndian(prefix, ioControlCode);
  std::memcpy(prefix + kCodeBytes, header, kHeaderBytes);
  StoreLittleEndian(prefix + kCodeBytes + kHeaderBytes, dataBytes);
  const bool sendsData = ioControlCode == kCommandIoControlCode;
  Scatter request;
  request.Add(prefix, sizeof prefix);
  if (sendsData) request.Add(data, dataBytes);
  const uint32_t error = SendAll(socketFd, connection, request, deadline, unsent);
  if (error != kErrorSuccess) return error;
  return ReceiveAnswer(socketFd, connection, !sendsData, data, dataBytes, deadline, status);
}

// True when the stream holds nothing before a request is sent: no bytes left over from an earlier
// answer, and the peer has not ended it. A call of its own: asked only after a refusal.
bool IsStreamClean(int socketFd) {
  uint8_t byte;
  ssize_t result;
  do {
    result = recv(socketFd, &byte, sizeof byte, MSG_DONTWAIT);
  } while (result < 0 && errno == EINTR);
  return result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

class PosixDeviceApi final : public DeviceApi {
 public:
  uint32_t OpenInterfaceSet(const Guid& interfaceClass, NativeHandle* set) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    try {
      const char* configured = std::getenv(kDeviceRootVariable);
      const std::string root = configured != nullptr && configured[0] != '\0'
                                   ? std::string(configured)
                                   : DefaultDeviceRoot();
      char guidText[kGuidTextLength + 1];
      FormatGuid(interfaceClass, guidText);
      auto interfaces = std::make_unique<InterfaceSet>();
      interfaces->interfaceClass = interfaceClass;
      const uint32_t error = OpenClassFolder(root, guidText, interfaces.get());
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
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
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
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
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
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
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
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (detailRecord == nullptr) return kErrorInvalidParameter;
    try {
      const char* path = static_cast<const char*>(detailRecord) + kDetailHeadBytes;
      const std::size_t length = strnlen(path, sizeof(sockaddr_un::sun_path));
      if (length >= sizeof(sockaddr_un::sun_path)) return kErrorFilenameExcedRange;
      const auto limit = static_cast<uint32_t>(ClientTimeout().count());
      posix::UniqueFd socketFd;
      const uint32_t error = Connect(std::string(path, length), limit, &socketFd);
      if (error != kErrorSuccess) return error;
      m_Connections.Add(socketFd.Get(), std::string(path, length), limit);
      *device = static_cast<NativeHandle>(socketFd.Release());
      return kErrorSuccess;
    } catch (const std::bad_alloc&) {
      return kErrorNotEnoughMemory;
    }
  }

  // No system call: nothing on this target would signal the event (see the top of this file).
  NativeHandle CreateAutoResetEvent() override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kInvalidHandle;
    return m_NextEvent.fetch_add(1, std::memory_order_relaxed);
  }

  void CloseHandle(NativeHandle handle) override {
    if (handle == kInvalidHandle || !IsDescriptor(handle)) return;  // an event holds nothing
    m_Connections.Remove(static_cast<int>(handle));
    close(static_cast<int>(handle));
  }

  // Every request completes (or runs out of time) before IoControl returns: its outcome is in the
  // record at once and nothing signals the event, so that a request costs no call beyond its
  // own transfers: after a successful answer, one sendmsg and one recv. A stream the peer
  // ended meanwhile (the simulator restarted) refuses the send before any byte goes out; the
  // request then goes out once more on a new connection.
  uint32_t IoControl(NativeHandle device, uint32_t ioControlCode, const void* input,
                     uint32_t inputBytes, void* output, uint32_t outputBytes,
                     OverlappedRecord* overlapped) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (device == kInvalidHandle || !IsDescriptor(device)) return kErrorInvalidHandle;
    if (overlapped == nullptr || input == nullptr || inputBytes != kHeaderBytes ||
        outputBytes > kMaxDataBytes || (output == nullptr && outputBytes > 0))
      return kErrorInvalidParameter;
    const int socketFd = static_cast<int>(device);
    Connection* connection = m_Connections.Find(socketFd);
    if (connection == nullptr) return kErrorInvalidHandle;
    const uint32_t limit = connection->limitMs;
    WaitDeadline deadline{std::chrono::milliseconds(limit)};
    uint32_t status = kErrorGenFailure;
    uint32_t transport = kErrorSuccess;
    bool unsent = true;
    for (int attempt = 0; attempt < 2 && unsent; ++attempt) {
      unsent = false;
      transport = PrepareStream(socketFd, *connection, limit, deadline);
      if (transport == kErrorSuccess)
        transport = Transact(socketFd, *connection, ioControlCode, input, output, outputBytes,
                             deadline, &status, &unsent);
      if (transport != kErrorSuccess) Drop(socketFd, *connection);
    }
    if (transport != kErrorSuccess) status = transport;
    connection->mayHoldLeftover = status != kErrorSuccess;
    overlapped->internal = status;
    overlapped->internalHigh = status == kErrorSuccess ? outputBytes : 0;
    return status;
  }

  // An event that nothing signals: the wait takes its whole time.
  uint32_t WaitEvent(NativeHandle event, uint32_t timeoutMs) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (!IsEvent(event)) return kErrorInvalidHandle;
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return kErrorTimeout;
  }

  uint32_t CancelRequest(NativeHandle device, OverlappedRecord* overlapped) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (device == kInvalidHandle || !IsDescriptor(device) || overlapped == nullptr)
      return kErrorInvalidHandle;
    Connection* connection = m_Connections.Find(static_cast<int>(device));
    if (connection != nullptr) Drop(static_cast<int>(device), *connection);
    return static_cast<uint32_t>(overlapped->internal);
  }

  uint32_t OverlappedResult(NativeHandle device, OverlappedRecord* overlapped,
                            uint32_t* bytes) override {
    if (FaultInjected(OsConcern::kDeviceInterface)) return kErrorGenFailure;
    if (device == kInvalidHandle || overlapped == nullptr) return kErrorInvalidHandle;
    if (bytes != nullptr) *bytes = static_cast<uint32_t>(overlapped->internalHigh);
    return static_cast<uint32_t>(overlapped->internal);
  }

  // A command's data only goes out (Transact sends it and receives the status alone); only a
  // query's answer is read into the buffer.
  bool MayWriteOutput(uint32_t ioControlCode) const override {
    return ioControlCode != kCommandIoControlCode;
  }

 private:
  // The stream stops mid-frame or cannot be trusted: the peer sees it end, and no later request
  // may read its remains. The handle keeps its number; the next request connects it again.
  static void Drop(int socketFd, Connection& connection) {
    shutdown(socketFd, SHUT_RDWR);
    connection.dropped = true;
  }

  // Before a request: a dropped connection is opened again under the same handle, and so is one
  // that a refusal may have left bytes behind on and does; the socket's time limits are the
  // host's.
  static uint32_t PrepareStream(int socketFd, Connection& connection, uint32_t limit,
                                WaitDeadline& deadline) {
    if (!connection.dropped && (!connection.mayHoldLeftover || IsStreamClean(socketFd))) {
      if (connection.socketTimeoutMs == limit) return kErrorSuccess;
      connection.socketTimeoutMs = limit;
      return SetSocketTimeouts(socketFd, limit);
    }
    connection.dropped = true;
    const uint32_t left = deadline.RemainingMs();
    if (left == 0) return kErrorTimeout;
    posix::UniqueFd fresh;
    const uint32_t error = Connect(connection.path, left, &fresh);
    if (error != kErrorSuccess) return error;
    if (dup3(fresh.Get(), socketFd, O_CLOEXEC) < 0) return LastSystemError();
    connection.dropped = false;
    connection.socketTimeoutMs = left;
    return kErrorSuccess;
  }

  ConnectionTable m_Connections;
  std::atomic<NativeHandle> m_NextEvent{kFirstEventHandle};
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
