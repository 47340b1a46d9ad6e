#include "os/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "os/fault_injection.h"
#include "os/registry_file.h"

namespace halvo::os {
namespace {

struct StoreKey {
  RegFileKey contents;
};

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

const char* StorePath() {
  const char* const path = std::getenv(kRegistryFileVariable);
  return path != nullptr && path[0] != '\0' ? path : kDefaultRegistryFile;
}

// The whole store file, or NotFound / Failed. A file above the size bound is refused before any
// of it is read.
RegStatus ReadStoreFile(std::vector<uint8_t>& bytes) {
  const FileDescriptor file(open(StorePath(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? RegStatus::NotFound : RegStatus::Failed;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > kMaxRegFileBytes) {
    return RegStatus::Failed;
  }
  // Read one byte past the size seen, so that a file growing meanwhile is still bounded.
  bytes.resize(static_cast<size_t>(info.st_size) + 1);
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return RegStatus::Failed;
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<size_t>(got);
  }
  if (filled > kMaxRegFileBytes) {
    return RegStatus::Failed;
  }
  bytes.resize(filled);
  return RegStatus::Ok;
}

RegStatus OpenLocalMachine(const char16_t* subKey, bool /*notify: no meaning here*/, void** key) {
  if (FaultInjected(OsConcern::kRegistry)) return RegStatus::Failed;
  try {
    std::vector<uint8_t> bytes;
    const RegStatus read = ReadStoreFile(bytes);
    if (read != RegStatus::Ok) {
      return read;
    }
    RegFileKey contents = ReadRegFileKey(bytes, subKey);
    if (!contents.exists) {
      return RegStatus::NotFound;
    }
    *key = new StoreKey{std::move(contents)};
    return RegStatus::Ok;
  } catch (const std::bad_alloc&) {
    return RegStatus::Failed;
  }
}

RegStatus QueryValue(void* key, const char16_t* name, void* buffer, uint32_t* size, RegType* type) {
  if (FaultInjected(OsConcern::kRegistry)) return RegStatus::Failed;
  const RegFileValue* value = nullptr;
  try {
    value = static_cast<const StoreKey*>(key)->contents.Find(name);
  } catch (const std::bad_alloc&) {
    return RegStatus::Failed;
  }
  if (value == nullptr) {
    return RegStatus::NotFound;
  }
  const size_t length = value->data.size();
  const uint32_t capacity = *size;
  *size = static_cast<uint32_t>(length);  // bounded by the line bound, far below 4 GiB
  *type = value->type;
  if (buffer == nullptr) {
    return RegStatus::Ok;
  }
  if (length > capacity) {
    return RegStatus::MoreData;
  }
  if (length > 0) {
    std::memcpy(buffer, value->data.data(), length);
  }
  return RegStatus::Ok;
}

void CloseKey(void* key) {
  delete static_cast<StoreKey*>(key);
}

constexpr RegistryCalls kSystemCalls = {OpenLocalMachine, QueryValue, CloseKey};

static_assert(kMaxRegLineUnits < UINT32_MAX / 2, "a value's length fits the registry's size");

}  // namespace

const RegistryCalls& SystemRegistryCalls() {
  return kSystemCalls;
}

}  // namespace halvo::os
