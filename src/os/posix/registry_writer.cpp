/*
 * Sets binary values of a registry key in the .reg file that serves as the registry on POSIX. The
 * file is read whole, the edit is worked out in memory, and the result goes to a temporary file
 * that is renamed over the old one. Readers therefore find either the old content or the new, and
 * a failure before the rename leaves the old file in place, with the reason in the result.
 */
#include "os/registry_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "os/registry.h"

namespace halvo::os {
namespace {

constexpr mode_t kNewFileMode = 0644;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int get() const { return fd_; }
  // Closes now and tells whether the close (which may report a late write error) succeeded.
  [[nodiscard]] bool Close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor does not close the same number again.
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

std::string StorePath() {
  const char* const path = std::getenv(kRegistryFileVariable);
  return path != nullptr && path[0] != '\0' ? path : kDefaultRegistryFile;
}

// Reads errno, so it has to run before another call can change it.
std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& bytes, mode_t& mode,
             std::string& error) {
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    // Success with no bytes and with mode as the caller set it, kNewFileMode.
    if (errno == ENOENT) return true;  // a new file
    error = Reason("cannot read", path);
    return false;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "cannot read " + path + ": not a regular file";
    return false;
  }
  mode = info.st_mode & 07777;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = Reason("cannot read", path);
      return false;
    }
    if (got == 0) return true;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since retrying without progress could loop forever.
    if (put <= 0) return false;
    done += static_cast<size_t>(put);
  }
  return true;
}

// Writes bytes into a new file beside path and renames it over path.
bool Replace(const std::string& path, const std::vector<uint8_t>& bytes, mode_t mode,
             std::string& error) {
  // In the same folder as the target, because rename cannot cross file systems.
  std::string temporary = path + ".XXXXXX";
  Descriptor file(mkstemp(temporary.data()));
  if (file.get() < 0) {
    error = Reason("cannot write beside", path);
    return false;
  }
  // mkstemp creates the file with mode 0600, hence the fchmod. The data is synced before the
  // rename, so the name does not come to stand for content that is not yet stored.
  const bool written = fchmod(file.get(), mode) == 0 && WriteAll(file.get(), bytes) &&
                       fsync(file.get()) == 0 && file.Close();
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    // The reason is taken before unlink, which may set errno itself.
    error = Reason("cannot write", path);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

RegistryWriteResult WriteLocalMachineBinaryValues(const char16_t* subKey,
                                                  const std::vector<RegBinaryValue>& values) {
  RegistryWriteResult result;
  const std::string path = StorePath();
  result.where = path;
  std::vector<uint8_t> bytes;
  mode_t mode = kNewFileMode;
  if (!ReadAll(path, bytes, mode, result.error)) return result;
  const RegFileEdit edit = SetRegFileBinaryValues(bytes, subKey != nullptr ? subKey : u"", values);
  if (!edit.ok) {
    result.error = path + ": " + edit.error;
    return result;
  }
  if (!Replace(path, edit.file, mode, result.error)) return result;
  result.ok = true;
  return result;
}

}  // namespace halvo::os
