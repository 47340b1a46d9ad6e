/*
 * Serves the simulated driver's interfaces as Unix sockets from a single thread, and holds the
 * client side of the control socket for dump and stop. Start blocks the stop signals and publishes
 * the sockets. Run then polls everything in one loop: a request goes from Read through Complete to
 * HandleDevice or HandleControl, and Answer and Write send the result, at once or after the
 * configured delay. All clients share one model, so requests reach it one after another. Unpublish
 * removes the published files after a stop request, a stop signal or a failed start.
 */
#include "adspsim/daemon/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adspsim/model/adspsim_model.h"
#include "adspsim/model/adspsim_protocol.h"
#include "adspsim/model/frame.h"
#include "messages/quoted_text.h"
#include "os/device_interface.h"
#include "os/posix/owned_place.h"

namespace adspsim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kListenBacklog = 16;
// Control and device connections count together.
constexpr std::size_t kMaxClients = 64;
constexpr uint32_t kInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

std::string ErrnoText(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_nFd(fd) {}
  Fd(Fd&& other) noexcept : m_nFd(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }
  [[nodiscard]] int Get() const { return m_nFd; }
  [[nodiscard]] bool IsOpen() const { return m_nFd >= 0; }
  int Release() {
    const int fd = m_nFd;
    m_nFd = -1;
    return fd;
  }
  // Closes the held descriptor before it takes the new one, so the new one must not be the
  // descriptor already held.
  void Reset(int fd = -1) {
    if (m_nFd >= 0) close(m_nFd);
    m_nFd = fd;
  }

 private:
  int m_nFd = -1;
};

// Creates the path level by level: "/a/b" gives "/a", then "/a/b". Each search starts one past the
// last slash, which also skips a leading one. An existing entry is no error in the loop; the stat
// at the end finds out whether the last one is a folder.
bool MakeFolders(const std::string& path, std::string* error) {
  std::string partial;
  std::size_t position = 0;
  while (position != std::string::npos) {
    position = path.find('/', position + 1);
    partial = path.substr(0, position);
    if (partial.empty()) continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = ErrnoText("cannot create " + halvo::QuotedText(partial));
      return false;
    }
  }
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = halvo::QuotedText(path) + " is not a folder";
    return false;
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  // The closing zero needs room too: of the 108 bytes Linux gives, a path may use 107.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// A listening socket published under `path` only once it listens (bound under a dot-name first,
// which no enumeration sees, then renamed), so that no client meets a socket that refuses it.
std::optional<Fd> Listen(const std::string& folder, const std::string& name, std::string* error) {
  const std::string path = folder + "/" + name;
  const std::string staging = folder + "/." + name + ".binding";
  sockaddr_un address{};
  // The staging path is 9 characters longer than the final one, so if it fits into an address, the
  // final one does too.
  if (!FillAddress(staging, &address)) {
    *error = "the path " + halvo::QuotedText(staging) + " is too long for a socket";
    return std::nullopt;
  }
  Fd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socketFd.IsOpen()) {
    *error = ErrnoText("socket");
    return std::nullopt;
  }
  // bind does not replace an existing file, so a name left by a killed daemon would make it fail.
  unlink(staging.c_str());
  if (bind(socketFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(socketFd.Get(), kListenBacklog) != 0 || rename(staging.c_str(), path.c_str()) != 0) {
    *error = ErrnoText("cannot publish " + halvo::QuotedText(path));
    unlink(staging.c_str());
    return std::nullopt;
  }
  return socketFd;
}

// A shorter name ends the loop at its closing zero, which is no digit, so nothing past it is read.
// "0001" passes, "001" and "00010" do not.
bool IsInterfaceName(const char* name) {
  for (int i = 0; i < 4; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return name[4] == '\0';
}

// Entries left behind by a daemon that was killed.
struct DirectoryCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// The caller must know by now that no other daemon serves this root, since live and dead entries
// are deleted alike. A folder that cannot be opened is passed over.
void RemoveStaleInterfaces(const std::string& folder) {
  const std::unique_ptr<DIR, DirectoryCloser> dir(opendir(folder.c_str()));
  if (!dir) return;
  while (const dirent* entry = readdir(dir.get())) {
    if (IsInterfaceName(entry->d_name)) unlink((folder + "/" + entry->d_name).c_str());
  }
}

// Used by the control client and by Publish as its test for a running simulator: the socket file
// of a killed daemon is still there but refuses the connection. *socketFd changes on success
// alone.
bool ConnectTo(const std::string& path, Fd* socketFd) {
  sockaddr_un address{};
  if (!FillAddress(path, &address)) return false;
  Fd candidate(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!candidate.IsOpen()) return false;
  if (connect(candidate.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return false;
  *socketFd = std::move(candidate);
  return true;
}

// Files the daemon creates in its root: never through a link, always a new file of its own.
constexpr int kCreateOwnFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

// A reader of the path finds the old text or the whole new one. A short write counts as a failure,
// and the unfinished file is not renamed.
bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string staging = path + ".writing";
  unlink(staging.c_str());  // a leftover (or a planted link) goes, whatever it points to
  Fd file(open(staging.c_str(), kCreateOwnFile, 0600));
  if (!file.IsOpen()) return false;
  const bool written =
      write(file.Get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
  file.Reset();
  return written && rename(staging.c_str(), path.c_str()) == 0;
}

std::string InterfaceName(uint32_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "%04u", index);
  return name;
}

// One client and its place in the cycle Prefix, Data, Waiting, Answer and back to Prefix; Data and
// Waiting are skipped when there is no data to receive or no delay. received counts within the
// buffer of the current phase. data holds the request's bytes and is later the buffer the answer's
// data is copied from. closed is just a mark: Run takes the connection out at the end of its
// round.
struct Connection {
  enum class Phase { Prefix, Data, Waiting, Answer };

  explicit Connection(Fd socketFd, bool isControl) : fd(std::move(socketFd)), control(isControl) {}

  Fd fd;
  bool control;
  Phase phase = Phase::Prefix;
  PrefixBytes prefixBytes{};
  std::size_t received = 0;
  FramePrefix prefix;
  std::vector<uint8_t> data;
  std::vector<uint8_t> answer;
  std::size_t sent = 0;
  Clock::time_point answerAt{};
  bool closeAfterAnswer = false;
  bool closed = false;
};

// Whether this process may run on more than one processor. Pinned to one, a stay after a request
// would only hold up the client that shares the processor and sends the next one.
bool MayRunOnSeveralProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  return sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) > 1;
}

}  // namespace

std::string InterfaceFolderPath(const std::string& root) {
  return root + "/" ADSPSIM_INTERFACE_FOLDER;
}
std::string ControlSocketPath(const std::string& root) {
  return root + "/" ADSPSIM_CONTROL_SOCKET;
}
std::string PidFilePath(const std::string& root) {
  return root + "/" ADSPSIM_PID_FILE;
}

struct Server::State {
  // A stay of 0 makes stayUntil the moment of the request itself, so Staying is false at once.
  explicit State(const Options& startOptions)
      : options(startOptions), stay(MayRunOnSeveralProcessors() ? startOptions.stayUs : 0) {}

  Options options;
  std::string root;  // absolute
  adspsim_model model{};
  std::vector<Fd> listeners;           // one per usable interface
  std::vector<std::string> published;  // files to remove at the end
  bool folderCreated = false;
  Fd control;
  Fd signals;
  Fd log;
  std::vector<std::unique_ptr<Connection>> clients;
  bool stopping = false;
  // How long the loop stays on the processor after a request, looking for the next one without
  // sleeping, and until when it does.
  std::chrono::microseconds stay;
  Clock::time_point stayUntil{};

  bool Publish(std::string* error);
  void Unpublish();
  void Accept(int listener, bool isControl);
  void Read(Connection& client);
  void Complete(Connection& client);
  void Answer(Connection& client, uint32_t status, bool withData, bool delayed = false);
  void Write(Connection& client);
  void HandleDevice(Connection& client);
  void HandleControl(Connection& client);
  void AppendLog(const Connection& client, uint32_t status);
  int PollTimeout() const;
  [[nodiscard]] bool Staying() const;
  void ServeDue();
};

bool Server::State::Publish(std::string* error) {
  // Comes before the first file is made: bind takes a socket's permissions from the umask, and 077
  // leaves none to other users.
  umask(077);
  if (!MakeFolders(options.root, error)) return false;
  std::string reason;
  const uint32_t placeError =
      halvo::os::posix::ResolveOwnedFolder(options.root, geteuid(), &root, &reason);
  if (placeError == halvo::os::kErrorAccessDenied) {
    *error = "the device root " + halvo::QuotedText(options.root) + " is refused: " + reason;
    return false;
  }
  if (placeError != halvo::os::kErrorSuccess) {
    *error = ErrnoText("cannot resolve " + halvo::QuotedText(options.root));
    return false;
  }
  const std::string folder = InterfaceFolderPath(root);
  Fd running;
  // This test must precede the removals below, which would otherwise take away the sockets of a
  // running simulator.
  if (ConnectTo(ControlSocketPath(root), &running)) {
    *error = "a simulator is already running under " + halvo::QuotedText(root);
    return false;
  }
  unlink(ControlSocketPath(root).c_str());
  if (mkdir(folder.c_str(), 0700) == 0) {
    folderCreated = true;
  } else if (errno != EEXIST) {
    *error = ErrnoText("cannot create " + halvo::QuotedText(folder));
    return false;
  }
  struct stat folderInfo {};
  // lstat does not follow a link, so a link in the folder's place is refused even if it leads to a
  // folder.
  if (lstat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) ||
      !halvo::os::posix::IsOwnedEntry(folderInfo, geteuid())) {
    *error = "the interface folder " + halvo::QuotedText(folder) +
             " is refused: " + halvo::os::posix::NotOwnedReason(folder, folderInfo, geteuid());
    return false;
  }
  RemoveStaleInterfaces(folder);

  for (uint32_t index = 0; index < options.interfaces; ++index) {
    const std::string name = InterfaceName(index);
    // With two interfaces, listeners then holds "0001" alone, while published has both names.
    if (index == 0 && options.brokenFirst) {
      // An entry that is no socket: an interface that cannot report a device path.
      Fd marker(open((folder + "/" + name).c_str(), kCreateOwnFile, 0600));
      if (!marker.IsOpen()) {
        *error = ErrnoText("cannot create " + halvo::QuotedText(folder + "/" + name));
        return false;
      }
      published.push_back(folder + "/" + name);
      continue;
    }
    std::optional<Fd> listener = Listen(folder, name, error);
    if (!listener) return false;
    listeners.push_back(std::move(*listener));
    // Listed right after each success, so that Unpublish finds what was made even if a later step
    // fails.
    published.push_back(folder + "/" + name);
  }
  std::optional<Fd> controlListener = Listen(root, ADSPSIM_CONTROL_SOCKET, error);
  if (!controlListener) return false;
  control = std::move(*controlListener);
  published.push_back(ControlSocketPath(root));

  if (!options.logPath.empty()) {
    // Unlike the files in the root, an existing log is kept and extended.
    log.Reset(open(options.logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (!log.IsOpen()) {
      *error = ErrnoText("cannot open the log " + halvo::QuotedText(options.logPath));
      return false;
    }
  }
  if (!WriteFileAtomically(PidFilePath(root), std::to_string(getpid()) + "\n")) {
    *error = ErrnoText("cannot write " + halvo::QuotedText(PidFilePath(root)));
    return false;
  }
  published.push_back(PidFilePath(root));
  return true;
}

// May run several times: on a stop request, at the end of Run and in the destructor. Emptying the
// list makes later calls do nothing, so they cannot delete the files of a simulator started under
// the same root in the meantime. The interface folder is removed only if this daemon made it.
void Server::State::Unpublish() {
  listeners.clear();
  control.Reset();
  for (const std::string& path : published) unlink(path.c_str());
  published.clear();
  if (folderCreated) rmdir(InterfaceFolderPath(root).c_str());
  folderCreated = false;
}

// One client per readiness report: poll reports the listener again while more are waiting, so
// a lone client costs no accept that finds nobody.
void Server::State::Accept(int listener, bool isControl) {
  Fd client(accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
  if (!client.IsOpen()) return;  // EAGAIN, or a client that left before it was accepted
  if (clients.size() >= kMaxClients) return;  // refused by closing
  clients.push_back(std::make_unique<Connection>(std::move(client), isControl));
}

// Reads until one request is complete and served, or the stream has nothing more for now. A
// client waits for its answer before it sends again, so a read past a served request would
// find nothing; a request sent early is still reported by the next poll.
void Server::State::Read(Connection& client) {
  while (!client.closed &&
         (client.phase == Connection::Phase::Prefix || client.phase == Connection::Phase::Data)) {
    uint8_t* target;
    std::size_t wanted;
    // A request may arrive in pieces. received remembers how far the current buffer is filled, so
    // that a later call goes on where this one stopped.
    if (client.phase == Connection::Phase::Prefix) {
      target = client.prefixBytes.data() + client.received;
      wanted = client.prefixBytes.size() - client.received;
    } else {
      target = client.data.data() + client.received;
      wanted = client.data.size() - client.received;
    }
    // wanted is at least 1 here, so a result of 0 means that the client hung up; a recv for zero
    // bytes would return 0 as well. This is why a request with empty data must not enter the Data
    // phase.
    const ssize_t got = recv(client.fd.Get(), target, wanted, 0);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      client.closed = true;  // gone, also in the middle of a request
      return;
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return;
    }
    client.received += static_cast<std::size_t>(got);
    if (client.phase == Connection::Phase::Prefix && client.received == client.prefixBytes.size()) {
      client.prefix = DecodePrefix(client.prefixBytes);
      client.received = 0;
      if (client.prefix.dataBytes > ADSPSIM_FRAME_MAX_DATA_BYTES) {
        // The stream cannot be followed past a length it will not read: answer and hang up.
        client.data.clear();
        if (!client.control) AppendLog(client, ADSPSIM_STATUS_INVALID_PARAMETER);
        client.closeAfterAnswer = true;
        Answer(client, ADSPSIM_STATUS_INVALID_PARAMETER, false);
        return;
      }
      // The announced length sizes the buffer even when no data follows the prefix: a dump sends
      // the prefix alone, and its text is written here. Because of the zeros, the room after a
      // shorter text reads as zeros.
      client.data.assign(client.prefix.dataBytes, 0);
      if (RequestCarriesData(client.prefix.ioControlCode) && !client.data.empty()) {
        client.phase = Connection::Phase::Data;
      } else {
        Complete(client);
        return;
      }
    } else if (client.phase == Connection::Phase::Data && client.received == client.data.size()) {
      Complete(client);
      return;
    }
  }
}

void Server::State::Complete(Connection& client) {
  client.received = 0;
  if (client.control) {
    HandleControl(client);
  } else {
    HandleDevice(client);
  }
}

// The model gets the connection's own buffer, and Answer sends that buffer back if the code and
// status call for data. The model has already handled the request when a delay begins: --delay-ms
// holds back the answer, and other clients are served meanwhile.
void Server::State::HandleDevice(Connection& client) {
  const uint32_t status =
      adspsim_model_request(&model, client.prefix.ioControlCode, client.prefix.header.data(),
                            client.prefix.header.size(), client.data.data(), client.data.size());
  AppendLog(client, status);
  Answer(client, status, AnswerCarriesData(client.prefix.ioControlCode, status),
         options.delayMs > 0);
  stayUntil = Clock::now() + stay;
}

void Server::State::HandleControl(Connection& client) {
  switch (client.prefix.ioControlCode) {
    case ADSPSIM_CONTROL_DUMP: {
      // This first call just measures. The text needs one more byte for its closing zero, so a
      // text of 100 bytes is refused with a buffer of 100 and fits one of 101.
      const std::size_t length = adspsim_model_dump(&model, nullptr, 0);
      if (length >= client.data.size()) {
        Answer(client, kInsufficientBuffer, false);
        return;
      }
      (void)adspsim_model_dump(&model, reinterpret_cast<char*>(client.data.data()),
                               client.data.size());
      Answer(client, ADSPSIM_STATUS_SUCCESS, true);
      return;
    }
    case ADSPSIM_CONTROL_STOP:
      // The files go before the answer, so that a stop that returned leaves a clean root.
      Unpublish();
      stopping = true;
      client.closeAfterAnswer = true;
      Answer(client, ADSPSIM_STATUS_SUCCESS, false);
      return;
    default:
      Answer(client, ADSPSIM_STATUS_INVALID_FUNCTION, false);
      return;
  }
}

// Builds the status, followed by the whole data buffer if asked. Without a delay it sends right
// here, which spares a round through poll. With a delay of 250, the answer rests in Waiting until
// ServeDue finds that 250 milliseconds have passed.
void Server::State::Answer(Connection& client, uint32_t status, bool withData, bool delayed) {
  client.answer.assign(ADSPSIM_FRAME_STATUS_BYTES, 0);
  StoreU32(client.answer.data(), status);
  if (withData) client.answer.insert(client.answer.end(), client.data.begin(), client.data.end());
  client.sent = 0;
  if (delayed) {
    client.phase = Connection::Phase::Waiting;
    client.answerAt = Clock::now() + std::chrono::milliseconds(options.delayMs);
    return;
  }
  client.phase = Connection::Phase::Answer;
  Write(client);
}

// Sends as much as the socket takes. If the socket is full, the phase stays at Answer, and Run
// calls again on POLLOUT to go on from sent. Once everything is out, the connection is back at
// Prefix for its next request.
void Server::State::Write(Connection& client) {
  if (client.phase != Connection::Phase::Answer) return;
  while (client.sent < client.answer.size()) {
    const ssize_t written = send(client.fd.Get(), client.answer.data() + client.sent,
                                 client.answer.size() - client.sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) client.closed = true;
      return;
    }
    client.sent += static_cast<std::size_t>(written);
  }
  client.answer.clear();
  client.data.clear();
  client.phase = Connection::Phase::Prefix;
  if (client.closeAfterAnswer) client.closed = true;
}

void Server::State::AppendLog(const Connection& client, uint32_t status) {
  if (!log.IsOpen()) return;
  const std::string line =
      FormatLogLine(client.prefix, client.data.data(), client.data.size(), status);
  // One write per line: lines of concurrent writers never interleave in an O_APPEND file.
  (void)!write(log.Get(), line.data(), line.size());
}

// Milliseconds until the earliest delayed answer, or -1 if there is none, which lets poll sleep
// until an event. With 40.2 and 250 milliseconds left it gives 41: rounding down would wake the
// loop too early and make it spin through the last fraction. An overdue answer gives 0.
int Server::State::PollTimeout() const {
  int timeout = -1;
  const Clock::time_point now = Clock::now();
  for (const auto& client : clients) {
    if (client->phase != Connection::Phase::Waiting) continue;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(client->answerAt - now).count();
    const int wait = left < 0 ? 0 : static_cast<int>(left);
    if (timeout < 0 || wait < timeout) timeout = wait;
  }
  return timeout;
}

// After a request the next one often comes within microseconds (several clients taking turns, a
// client making changes one after another): a poll that sleeps would make every one of them wait
// for this processor to wake up again. So for a short time after each request the loop looks
// without sleeping; after that it sleeps as before, and an idle daemon uses no processor time.
bool Server::State::Staying() const {
  return !stopping && Clock::now() < stayUntil;
}

void Server::State::ServeDue() {
  // One clock reading serves all clients; an answer that falls due during this pass goes out in
  // the next one.
  const Clock::time_point now = Clock::now();
  for (auto& client : clients) {
    if (client->phase == Connection::Phase::Waiting && client->answerAt <= now) {
      client->phase = Connection::Phase::Answer;
      Write(*client);
    }
  }
}

Server::Server(const Options& options) : m_pState(std::make_unique<State>(options)) {
  adspsim_config config{};
  config.start_disabled = options.disabled ? 1 : 0;
  adspsim_model_init(&m_pState->model, &config);
  // Index 0 belongs to command 10 and index 4 to command 14. A status of 0, the default, stands
  // for success.
  for (int32_t command = ADSPSIM_FIRST_COMMAND;
       command < ADSPSIM_FIRST_COMMAND + ADSPSIM_COMMAND_COUNT; ++command)
    (void)adspsim_model_set_failure(&m_pState->model, command,
                                    options.failStatus[command - ADSPSIM_FIRST_COMMAND]);
}

Server::~Server() {
  m_pState->Unpublish();
}

bool Server::Start(std::string* error) {
  State& state = *m_pState;
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGHUP);
  // Blocked before anything is published: a stop signal that comes during Publish stays pending,
  // and Run finds it at its first poll. The files are then still removed, where an unblocked
  // signal would end the process and leave them behind.
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  state.signals.Reset(signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!state.signals.IsOpen()) {
    *error = ErrnoText("signalfd");
    return false;
  }
  if (!state.Publish(error)) {
    // Takes back what an unfinished Publish has made. If another simulator was found running,
    // nothing is listed yet and its files stay.
    state.Unpublish();
    return false;
  }
  return true;
}

// Must be called in the process that serves, since getpid names the caller. ServeInBackground
// relies on the opening words. A broken first interface is counted too.
std::string Server::ReadyLine() const {
  const State& state = *m_pState;
  return "adspsim ready: pid " + std::to_string(getpid()) + ", " +
         std::to_string(state.options.interfaces) + " interface(s) in " +
         InterfaceFolderPath(state.root);
}

// Each round builds the poll list anew: the signals at 0, then, unless stopping, the control
// socket at 1 and the interfaces from 2, then the clients in their own order. After a stop request
// the listeners are closed, and the loop goes on just until that request's answer is out or its
// client is gone.
int Server::Run() {
  State& state = *m_pState;
  std::vector<pollfd> fds;
  while (!state.stopping || !state.clients.empty()) {
    fds.clear();
    fds.push_back({state.signals.Get(), POLLIN, 0});
    if (!state.stopping) {
      fds.push_back({state.control.Get(), POLLIN, 0});
      for (const Fd& listener : state.listeners) fds.push_back({listener.Get(), POLLIN, 0});
    }
    const std::size_t firstClient = fds.size();
    for (const auto& client : state.clients) {
      // A Waiting client asks for no event, but poll reports a hang-up all the same.
      short events = 0;
      if (client->phase == Connection::Phase::Prefix || client->phase == Connection::Phase::Data)
        events = POLLIN;
      if (client->phase == Connection::Phase::Answer) events = POLLOUT;
      fds.push_back({client->fd.Get(), events, 0});
    }
    const bool staying = state.Staying();
    const int ready = poll(fds.data(), fds.size(), staying ? 0 : state.PollTimeout());
    // After EINTR all revents are still 0, so the round does no more than send the answers that
    // are due.
    if (ready < 0 && errno != EINTR) break;
    // Nothing yet: whatever else wants this processor (the client that sends next, perhaps) runs
    // first.
    if (ready == 0 && staying) sched_yield();
    // Ends the loop at once; answers still owed are dropped.
    if (fds[0].revents & POLLIN) break;  // a stop signal
    if (!state.stopping) {
      if (fds[1].revents & POLLIN) state.Accept(state.control.Get(), true);
      for (std::size_t i = 2; i < firstClient; ++i) {
        if (fds[i].revents & POLLIN) state.Accept(fds[i].fd, false);
      }
    }
    for (std::size_t i = firstClient; i < fds.size(); ++i) {
      // Clients accepted in this round stand behind the polled ones, and removal waits until after
      // this loop, so i - firstClient still names the client that poll reported on.
      Connection& client = *state.clients[i - firstClient];
      const bool reading =
          client.phase == Connection::Phase::Prefix || client.phase == Connection::Phase::Data;
      // A client that hung up while its answer is owed cannot take it any more.
      if ((fds[i].revents & (POLLERR | POLLNVAL)) || ((fds[i].revents & POLLHUP) && !reading))
        client.closed = true;
      // Bytes sent before a hang-up may still be unread, so a client in a reading phase is read
      // first and closed when recv returns 0.
      if (fds[i].revents & (POLLIN | POLLHUP)) state.Read(client);
      if (fds[i].revents & POLLOUT) state.Write(client);
    }
    state.ServeDue();
    std::erase_if(state.clients, [](const auto& client) { return client->closed; });
    // Once stopped, only the stop request's answer is still owed.
    if (state.stopping) {
      std::erase_if(state.clients,
                    [](const auto& client) { return client->phase != Connection::Phase::Answer; });
    }
  }
  state.Unpublish();
  return 0;
}

namespace {

// One request on the control socket; the answer's data (if any) goes to *answer.
bool ControlRequest(const std::string& root, uint32_t code, uint32_t capacity, uint32_t* status,
                    std::vector<uint8_t>* answer) {
  Fd socketFd;
  if (!ConnectTo(ControlSocketPath(root), &socketFd)) return false;
  FramePrefix prefix;
  prefix.ioControlCode = code;
  prefix.dataBytes = capacity;
  const PrefixBytes bytes = EncodePrefix(prefix);
  if (send(socketFd.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(bytes.size()))
    return false;
  std::vector<uint8_t> received;
  uint8_t chunk[4096];
  for (;;) {
    const ssize_t got = recv(socketFd.Get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    received.insert(received.end(), chunk, chunk + got);
    // A dump is complete with a failing status alone, or with the status and capacity bytes. The
    // daemon keeps that connection open, so the client must stop reading by itself. After a stop
    // it reads on until the daemon hangs up.
    const bool complete =
        received.size() >= ADSPSIM_FRAME_STATUS_BYTES &&
        (LoadU32(received.data()) != ADSPSIM_STATUS_SUCCESS || code == ADSPSIM_CONTROL_STOP ||
         received.size() == ADSPSIM_FRAME_STATUS_BYTES + capacity);
    if (complete && code != ADSPSIM_CONTROL_STOP) break;
  }
  if (received.size() < ADSPSIM_FRAME_STATUS_BYTES) return false;
  *status = LoadU32(received.data());
  answer->assign(received.begin() + ADSPSIM_FRAME_STATUS_BYTES, received.end());
  return true;
}

// A root that does not exist is passed on as given, and the failed connection then reports it.
std::string ResolvedRoot(const std::string& root) {
  char absolute[PATH_MAX];
  return realpath(root.c_str(), absolute) != nullptr ? std::string(absolute) : root;
}

}  // namespace

int RunDump(const std::string& root) {
  uint32_t status = 0;
  std::vector<uint8_t> answer;
  if (!ControlRequest(ResolvedRoot(root), ADSPSIM_CONTROL_DUMP, ADSPSIM_DUMP_CAPACITY, &status,
                      &answer)) {
    std::fprintf(stderr, "adspsim: no simulator is running under %s\n",
                 halvo::QuotedText(root).c_str());
    return 1;
  }
  if (status != ADSPSIM_STATUS_SUCCESS || answer.size() != ADSPSIM_DUMP_CAPACITY) {
    std::fprintf(stderr, "adspsim: the simulator answered the dump with status %u\n", status);
    return 1;
  }
  const auto* text = reinterpret_cast<const char*>(answer.data());
  // The answer fills the whole capacity, but its text ends at the first zero byte. strnlen stays
  // within the answer even if there is none.
  std::fwrite(text, 1, strnlen(text, answer.size()), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// A result of 0 means that the published files are gone, since HandleControl removes them before
// it answers. The process itself may live a moment longer.
int RunStop(const std::string& root) {
  uint32_t status = 0;
  std::vector<uint8_t> answer;
  if (!ControlRequest(ResolvedRoot(root), ADSPSIM_CONTROL_STOP, 0, &status, &answer)) {
    std::fprintf(stderr, "adspsim: no simulator is running under %s\n",
                 halvo::QuotedText(root).c_str());
    return 1;
  }
  return status == ADSPSIM_STATUS_SUCCESS ? 0 : 1;
}

}  // namespace adspsim
