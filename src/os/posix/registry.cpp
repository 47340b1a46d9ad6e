#include "os/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "os/fault_injection.h"
#include "os/registry_file.h"

namespace halvo::os {
namespace {

// What a store key holds: the key as one read of the file left it, shared by every key opened
// from that read and by the cache, and freed by the last of them. Never changed once made.
struct StoreKey {
  RegFileKey contents;
  std::atomic<uint32_t> holders{1};
};

StoreKey* Hold(StoreKey* key) {
  key->holders.fetch_add(1, std::memory_order_relaxed);
  return key;
}

void Release(StoreKey* key) {
  if (key != nullptr && key->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete key;
  }
}

// What tells one state of the store file from another: the file itself (device and inode, so
// that a file renamed into place is another file), its size and its modification and change
// times (the change time moves with every write, truncation, chmod and utimensat).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  explicit FileIdentity(const struct stat& info)
      : device(info.st_dev),
        inode(info.st_ino),
        size(info.st_size),
        modified(info.st_mtim),
        changed(info.st_ctim) {}
  FileIdentity() = default;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           SameTime(modified, other.modified) && SameTime(changed, other.changed);
  }

  static bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The clock the file system dates writes with (it ticks coarsely): a write after this moment is
// dated no earlier than it.
timespec FileClockNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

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

// The whole store file at path and what identified it when it was opened, or NotFound / Failed.
// A file above the size bound is refused before any of it is read.
RegStatus ReadStoreFile(const char* path, std::vector<uint8_t>& bytes, FileIdentity& identity) {
  const FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? RegStatus::NotFound : RegStatus::Failed;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<uint64_t>(info.st_size) > kMaxRegFileBytes) {
    return RegStatus::Failed;
  }
  identity = FileIdentity(info);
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

// The last read of the store: which file and key it was, the file's identity then, and the key
// it gave (null when the file did not name the key). A later open of the same key reads the file
// again only when its identity has changed. A file written in the clock tick of the read (or
// later) is not kept, since a further write in that tick could leave its identity as it was.
class StoreCache {
 public:
  ~StoreCache() { Release(key_); }

  // The key from the last read when it still stands; false when the file must be read.
  bool Find(const char* path, std::u16string_view subKey, const FileIdentity& identity,
            StoreKey** key) {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!valid_ || identity_ != identity || path_ != path || subKey_ != subKey) {
      return false;
    }
    *key = key_ != nullptr ? Hold(key_) : nullptr;
    return true;
  }

  void Keep(const char* path, std::u16string_view subKey, const FileIdentity& identity,
            StoreKey* key) {
    const std::lock_guard<std::mutex> hold(mutex_);
    Release(key_);
    key_ = nullptr;
    valid_ = false;
    path_.assign(path);
    subKey_.assign(subKey);
    identity_ = identity;
    key_ = key != nullptr ? Hold(key) : nullptr;
    valid_ = true;
  }

 private:
  std::mutex mutex_;
  bool valid_ = false;
  std::string path_;
  std::u16string subKey_;
  FileIdentity identity_;
  StoreKey* key_ = nullptr;
};

StoreCache& TheStoreCache() {
  static StoreCache cache;
  return cache;
}

// The look at the store file that the RegistryReadScope of this thread took: the file it looked
// at and what was there.
struct ScopedLook {
  unsigned scopes = 0;  // RegistryReadScope values alive on this thread
  bool taken = false;
  std::string path;
  bool present = false;  // a regular file, with this identity
  FileIdentity identity;
};
thread_local ScopedLook t_Look;

bool IsLookTaken(const char* path) {
  return t_Look.scopes > 0 && t_Look.taken && t_Look.path == path;
}

// Remembers what the scope's look found, for the thread's later opens in the scope.
void TakeLook(const char* path, bool present, const FileIdentity& identity) {
  if (t_Look.scopes == 0) {
    return;
  }
  t_Look.path.assign(path);
  t_Look.present = present;
  t_Look.identity = identity;
  t_Look.taken = true;
}

// Whether a regular file is at path, and what identifies it: looked at once in a scope.
bool LookAtStore(const char* path, FileIdentity* identity) {
  if (IsLookTaken(path)) {
    *identity = t_Look.identity;
    return t_Look.present;
  }
  struct stat info {};
  const bool present = stat(path, &info) == 0 && S_ISREG(info.st_mode);
  *identity = present ? FileIdentity(info) : FileIdentity();
  TakeLook(path, present, *identity);
  return present;
}

// The key, or null when the file does not name it.
RegStatus ReadStoreKey(const char* path, std::u16string_view subKey, StoreKey** key) {
  const timespec readAt = FileClockNow();
  std::vector<uint8_t> bytes;
  FileIdentity identity;
  const RegStatus read = ReadStoreFile(path, bytes, identity);
  TakeLook(path, read == RegStatus::Ok, identity);
  if (read != RegStatus::Ok) {
    return read;
  }
  RegFileKey contents = ReadRegFileKey(bytes, subKey);
  *key = contents.exists ? new StoreKey{std::move(contents)} : nullptr;
  if (Before(identity.modified, readAt)) {
    TheStoreCache().Keep(path, subKey, identity, *key);
  }
  return RegStatus::Ok;
}

RegStatus OpenLocalMachine(const char16_t* subKey, bool /*notify: no meaning here*/, void** key) {
  if (FaultInjected(OsConcern::kRegistry)) return RegStatus::Failed;
  try {
    const char* const path = StorePath();
    StoreKey* found = nullptr;
    FileIdentity identity;
    const bool cached =
        LookAtStore(path, &identity) && TheStoreCache().Find(path, subKey, identity, &found);
    if (!cached) {
      const RegStatus read = ReadStoreKey(path, subKey, &found);
      if (read != RegStatus::Ok) {
        return read;
      }
    }
    if (found == nullptr) {
      return RegStatus::NotFound;
    }
    *key = found;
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
  Release(static_cast<StoreKey*>(key));
}

constexpr RegistryCalls kSystemCalls = {OpenLocalMachine, QueryValue, CloseKey};

static_assert(kMaxRegLineUnits < UINT32_MAX / 2, "a value's length fits the registry's size");

}  // namespace

const RegistryCalls& SystemRegistryCalls() {
  return kSystemCalls;
}

RegistryReadScope::RegistryReadScope() {
  if (t_Look.scopes++ == 0) {
    t_Look.taken = false;
  }
}

RegistryReadScope::~RegistryReadScope() {
  --t_Look.scopes;
}

}  // namespace halvo::os
