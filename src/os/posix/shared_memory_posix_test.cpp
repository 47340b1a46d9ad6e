// The POSIX file behind a section: its name, its mode, its folder, and the cases in which a
// Windows section would be gone or never shared.
#include "os/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "os/posix/lock_folder.h"

namespace halvo::os {
namespace {

constexpr uint32_t kSectionBytes = 11272;

std::string SessionFolder() {
  std::string base;
  std::string name;
  std::string problem;
  EXPECT_TRUE(posix::SessionFolderPlace(&base, &name, &problem)) << problem;
  return base + "/" + name;
}

struct TestName {
  std::u16string objectName;  // "Local\HalvoPosixTest.<pid>.<n>"
  std::string file;           // "<session folder>/Local\HalvoPosixTest.<pid>.<n>.section"
};

// The process id keeps test processes running at once apart, and the counter keeps names within
// one process apart. Widening char by char is correct because the text is all ASCII.
TestName UniqueName() {
  static std::atomic<int> counter{0};
  std::string base =
      "Local\\HalvoPosixTest." + std::to_string(getpid()) + "." + std::to_string(++counter);
  return {std::u16string(base.begin(), base.end()), SessionFolder() + "/" + base + ".section"};
}

// lstat does not follow links, so a symbolic link at this path would be reported as itself and not
// as its target.
bool ObjectExists(const std::string& file, struct stat* info = nullptr) {
  struct stat local {};
  return ::lstat(file.c_str(), info != nullptr ? info : &local) == 0;
}

// Leaves a file the way a killed client does: present, with bytes in it, held by nobody.
void LeaveStaleObject(const std::string& file, uint32_t size, unsigned char fill) {
  // O_EXCL makes the helper fail if a file of that name is still there, so each caller must have
  // closed its own section first.
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(view, MAP_FAILED);
  std::memset(view, fill, size);
  ::munmap(view, size);
  ::close(fd);
}

TEST(PosixSharedMemory, IsAPrivateFileNamedAfterTheSectionGoneAfterItsLastClient) {
  TestName name = UniqueName();
  {
    // The inner scope destroys the section, and with it the only client, before the last check
    // looks for the file.
    SharedMemory memory;
    ASSERT_TRUE(memory.Open(name.objectName.c_str(), kSectionBytes, nullptr));
    struct stat info {};
    ASSERT_TRUE(ObjectExists(name.file, &info));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_size, static_cast<off_t>(kSectionBytes));

    struct stat folder {};
    ASSERT_EQ(::lstat(SessionFolder().c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
  }
  EXPECT_FALSE(ObjectExists(name.file));
}

TEST(PosixSharedMemory, TheUmaskChangesNothing) {
  TestName name = UniqueName();
  // The mask is 0777, which strips every permission bit from a new file. Only the fchmod after
  // creation brings the mode back to 0600.
  mode_t previous = ::umask(0077 | 0700);
  SharedMemory memory;
  bool opened = memory.Open(name.objectName.c_str(), kSectionBytes, nullptr);
  ::umask(previous);
  // Asserted only after the old mask is back, since a failed ASSERT returns at once and would
  // leave the mask to later tests.
  ASSERT_TRUE(opened);
  struct stat info {};
  ASSERT_TRUE(ObjectExists(name.file, &info));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PosixSharedMemory, AnObjectLeftByDeadClientsIsReplacedByAFreshZeroSection) {
  TestName name = UniqueName();
  {
    // Opening a section makes sure that the session folder exists. Its close removes the file
    // again, so that LeaveStaleObject can create its own under the same name.
    SharedMemory made;
    ASSERT_TRUE(made.Open(name.objectName.c_str(), 16, nullptr));
  }  // the folder
  LeaveStaleObject(name.file, kSectionBytes, 0xEE);
  SharedMemory memory;
  // Starts as true, so the false expected below must come from Open.
  bool existed = true;
  ASSERT_TRUE(memory.Open(name.objectName.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  const auto* bytes = static_cast<const unsigned char*>(memory.View());
  EXPECT_EQ(bytes[0], 0);
  // The stale file was filled with 0xEE throughout, so zeros at both ends show that its contents
  // were not taken over.
  EXPECT_EQ(bytes[kSectionBytes - 1], 0);
}

TEST(PosixSharedMemory, AStaleObjectTooSmallIsReplacedToo) {
  TestName name = UniqueName();
  {
    SharedMemory made;
    ASSERT_TRUE(made.Open(name.objectName.c_str(), 16, nullptr));
  }  // the folder
  // The size check in CreateOrJoin applies only to a file that a live client holds. This one is
  // unheld, so its 16 bytes do not make the open fail: it is removed and created anew at 11272.
  LeaveStaleObject(name.file, 16, 0xEE);
  SharedMemory memory;
  bool existed = true;
  ASSERT_TRUE(memory.Open(name.objectName.c_str(), kSectionBytes, &existed));
  EXPECT_FALSE(existed);
  // Offset 11271 lies far past the 16 bytes of the old file.
  EXPECT_EQ(static_cast<const unsigned char*>(memory.View())[kSectionBytes - 1], 0);
}

TEST(PosixSharedMemory, AnObjectOfAnotherUserIsNeverShared) {
  // Giving a file to another user takes privileges that an ordinary user lacks.
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to give an object to another user";
  }
  TestName name = UniqueName();
  {
    SharedMemory made;
    ASSERT_TRUE(made.Open(name.objectName.c_str(), 16, nullptr));
  }  // the folder
  int fd = ::open(name.file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kSectionBytes), 0);
  // Nobody holds this file, so the exclusive lock would succeed and it would be replaced as stale.
  // The open fails because the owner is checked before that lock is tried.
  ASSERT_EQ(::fchown(fd, 12345, 12345), 0);
  ::close(fd);
  SharedMemory memory;
  EXPECT_FALSE(memory.Open(name.objectName.c_str(), kSectionBytes, nullptr));
  ::unlink(name.file.c_str());
}

TEST(PosixSharedMemory, NamesThatAreNoObjectNamesAreRefused) {
  // With its 6-character prefix and the 8 of ".section" the file name would take 264 bytes, more
  // than the 255 that common file systems allow.
  std::u16string tooLongForTheFileSystem = u"Local\\" + std::u16string(250, u'n');
  // 0xD800 is the first half of a surrogate pair, but 'x' follows it, so the name has no valid
  // UTF-8 form.
  const char16_t loneSurrogate[] = {u'L', u'o', u'c', u'a', u'l', u'\\', 0xD800, u'x', 0};
  // A slash would split the file name into a path, and with ".." it could lead out of the session
  // folder.
  const char16_t* names[] = {u"Local\\../../etc/passwd", u"Local\\a/b", loneSurrogate,
                             tooLongForTheFileSystem.c_str()};
  for (const char16_t* name : names) {
    SharedMemory memory;
    EXPECT_FALSE(memory.Open(name, kSectionBytes, nullptr));
    EXPECT_FALSE(memory.IsOpen());
  }
}

TEST(PosixSharedMemory, NonAsciiNamesAreUtf8ObjectNames) {
  std::u16string objectName = u"Local\\HalvoPosixTest.\u00e9\U0001F3B5." + [] {
    std::string pid = std::to_string(getpid());
    return std::u16string(pid.begin(), pid.end());
  }();
  // U+00E9 becomes the two bytes C3 A9. U+1F3B5, two units in UTF-16, becomes the four bytes F0 9F
  // 8E B5.
  std::string file = SessionFolder() + "/Local\\HalvoPosixTest.\xc3\xa9\xf0\x9f\x8e\xb5." +
                     std::to_string(getpid()) + ".section";
  SharedMemory memory;
  ASSERT_TRUE(memory.Open(objectName.c_str(), kSectionBytes, nullptr));
  EXPECT_TRUE(ObjectExists(file));
  memory.Close();
  EXPECT_FALSE(ObjectExists(file));
}

}  // namespace
}  // namespace halvo::os
