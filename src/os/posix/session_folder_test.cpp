// Where the clients of a session meet on POSIX: one folder per session namespace (HALVO_SESSION),
// in $XDG_RUNTIME_DIR when it is set and private, else in /dev/shm; a name another user took
// first is refused with an error line that names the path and its owner.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "os/posix/error_line.h"
#include "os/posix/lock_folder.h"
#include "os/session_lock.h"
#include "os/shared_memory.h"
#include "support/temp_directory.h"

namespace halvo::os {
namespace {

constexpr uint32_t kSectionBytes = 11272;
constexpr char kSecondUser[] = "halvo-squatter";

// Sets (or, with null, removes) an environment variable for the life of the value.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : m_Name(name) {
    if (const char* previous = std::getenv(name)) {
      // Copied into a string, because the pointer from getenv may stop being valid once the
      // variable is set again.
      m_Previous = previous;
    }
    Set(value);
  }
  // An earlier value comes back, and a variable that was not set is removed again. Nested values
  // for one variable unwind in reverse order, so the outermost restores the original.
  ~ScopedVariable() { Set(m_Previous ? m_Previous->c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const char* value) {
    if (value != nullptr) {
      ::setenv(m_Name.c_str(), value, 1);
    } else {
      ::unsetenv(m_Name.c_str());
    }
  }
  std::string m_Name;
  std::optional<std::string> m_Previous;
};

// A session name no other test uses: the program's own one (set by the test registration) with
// a suffix.
std::string UniqueSession(const std::string& tag) {
  // The counter separates calls within one process and the process id separates test programs that
  // run at the same time. With no variable set, process 4242 gets "test.first.4242.1" for its
  // first call with the tag "first".
  static std::atomic<int> counter{0};
  const char* own = std::getenv(posix::kSessionVariable);
  return std::string(own != nullptr ? own : "test") + "." + tag + "." + std::to_string(getpid()) +
         "." + std::to_string(++counter);
}

// The path that the environment gives at the moment of the call. It only works out the place and
// does not create the folder, which the tests that occupy the name beforehand depend on.
std::string SessionFolder() {
  std::string base;
  std::string name;
  std::string problem;
  EXPECT_TRUE(posix::SessionFolderPlace(&base, &name, &problem)) << problem;
  return base + "/" + name;
}

// Removes the folder of a test's own session, with the guard file every folder keeps, when it
// goes (after the handles in it: declare it first).
class SessionFolderRemoval {
 public:
  explicit SessionFolderRemoval(const std::string& session) {
    // The session is set just long enough to work out the path. The path is stored, so the removal
    // does not depend on what the environment says by then.
    const ScopedVariable variable(posix::kSessionVariable, session.c_str());
    m_Folder = SessionFolder();
  }
  // rmdir removes only an empty folder, so the section and lock files must have gone before this
  // runs; the guard is the one file removed here.
  ~SessionFolderRemoval() {
    ::unlink((m_Folder + "/sections.guard").c_str());
    ::rmdir(m_Folder.c_str());
  }
  SessionFolderRemoval(const SessionFolderRemoval&) = delete;
  SessionFolderRemoval& operator=(const SessionFolderRemoval&) = delete;

 private:
  std::string m_Folder;
};

bool Exists(const std::string& path, struct stat* info = nullptr) {
  // lstat does not follow a symbolic link, so a link counts as existing even when its target does
  // not, and info describes the link itself.
  struct stat local {};
  return ::lstat(path.c_str(), info != nullptr ? info : &local) == 0;
}

TEST(SessionFolder, TwoNamespacesShareNeitherStateNorLock) {
  const std::u16string name = u"Local\\HalvoNamespaceTest";
  const std::string first = UniqueSession("first");
  const std::string second = UniqueSession("second");
  const SessionFolderRemoval firstFolder(first);
  const SessionFolderRemoval secondFolder(second);
  // Declared outside the block so that both stay open after the variable is restored: the
  // namespace is chosen at Open and the handles remain in it. Declared after the removals, they
  // are also destroyed before them.
  SharedMemory firstMemory;
  SessionLock firstLock;
  {
    const ScopedVariable session(posix::kSessionVariable, first.c_str());
    // Starts as the opposite of what is expected, so the check fails if Open does not store an
    // answer.
    bool existed = true;
    ASSERT_TRUE(firstMemory.Open(name.c_str(), kSectionBytes, &existed));
    EXPECT_FALSE(existed);
    // A mark to recognise this section by: the second namespace must show 0 at this place, and the
    // first must show 0x5A when it is opened again.
    static_cast<unsigned char*>(firstMemory.View())[0] = 0x5A;
    ASSERT_TRUE(firstLock.Open(name.c_str()));
  }
  const SessionLock::Guard held = firstLock.Acquire();
  ASSERT_TRUE(held.IsHeld());
  {
    const ScopedVariable session(posix::kSessionVariable, second.c_str());
    SharedMemory memory;
    bool existed = true;
    ASSERT_TRUE(memory.Open(name.c_str(), kSectionBytes, &existed));
    EXPECT_FALSE(existed) << "the second namespace found the first one's section";
    EXPECT_EQ(static_cast<const unsigned char*>(memory.View())[0], 0);
    SessionLock lock;
    // With a limit of 200 ms a lock shared by mistake shows up as a guard that is not held,
    // instead of a test that hangs on the lock held above.
    ASSERT_TRUE(lock.Open(name.c_str(), std::chrono::milliseconds(200)));
    const SessionLock::Guard guard = lock.Acquire();
    EXPECT_TRUE(guard.IsHeld()) << "the second namespace waited for the first one's lock";
  }
  {
    const ScopedVariable session(posix::kSessionVariable, first.c_str());
    SharedMemory memory;
    bool existed = false;
    ASSERT_TRUE(memory.Open(name.c_str(), kSectionBytes, &existed));
    // firstMemory is still open, so the section with its mark is found rather than made anew.
    EXPECT_TRUE(existed);
    EXPECT_EQ(static_cast<const unsigned char*>(memory.View())[0], 0x5A);
  }
}

TEST(SessionFolder, TheDefaultNamespaceIsTheUsersAndAnEmptyNameMeansIt) {
  const std::string own = "halvo-" + std::to_string(geteuid());
  // Null removes the variable and "" sets it to nothing; both must give the same folder. For user
  // id 1000 its name is "halvo-1000", and the session "tuning" below makes it "halvo-1000.tuning".
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    const ScopedVariable session(posix::kSessionVariable, value);
    const ScopedVariable runtime(posix::kRuntimeFolderVariable, nullptr);
    EXPECT_EQ(SessionFolder(), std::string(posix::kSharedMemoryFolder) + "/" + own);
  }
  const ScopedVariable session(posix::kSessionVariable, "tuning");
  const ScopedVariable relative(posix::kRuntimeFolderVariable, "run/user");  // counts as unset
  EXPECT_EQ(SessionFolder(), std::string(posix::kSharedMemoryFolder) + "/" + own + ".tuning");
}

TEST(SessionFolder, ASessionNameThatMakesNoFolderNameIsRefusedWithAClearError) {
  // One byte above the limit, so this is the shortest name refused for its length. The table
  // expects it to be quoted in full, while the next one exceeds the quoting limit by 40 and is cut
  // there, with dots after the closing quote.
  const std::string tooLong(posix::kMaxSessionNameBytes + 1, 'n');
  const std::string cutWhenShown(posix::kQuotedTextLimit + 40, 'n');
  const struct {
    std::string value;
    std::string shown;  // how the error line quotes it
  } cases[] = {
      {"../escape", "\"../escape\""},
      {"a/b", "\"a/b\""},
      {"line\nERROR: forged", "\"line\\nERROR: forged\""},
      {"bell\x07", "\"bell\\x07\""},
      {tooLong, "\"" + tooLong + "\""},
      {cutWhenShown, "\"" + std::string(posix::kQuotedTextLimit, 'n') + "\"..."},
  };
  // The line break and the bell must appear as escapes, so a value cannot start a second line that
  // looks like an error of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const ScopedVariable session(posix::kSessionVariable, c.value.c_str());
    ::testing::internal::CaptureStderr();
    SharedMemory memory;
    EXPECT_FALSE(memory.Open(u"Local\\HalvoNamespaceTest", kSectionBytes, nullptr));
    SessionLock lock;
    EXPECT_FALSE(lock.Open(u"Local\\HalvoNamespaceTest"));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string line = "ERROR: HALVO_SESSION=" + c.shown +
                             " is no session name (1 to 128 bytes, no '/' and no control "
                             "characters)\n";
    // The section and the lock each report the refusal, so the same line is expected twice and
    // nothing besides.
    EXPECT_EQ(errors, line + line);
  }
}

TEST(SessionFolder, WithAPrivateRuntimeFolderTheSectionAndTheLockLiveInIt) {
  const halvo::testing::TempDirectory runtime("halvo-runtime");
  // Set explicitly, because a runtime folder that group or others may enter is refused.
  ASSERT_EQ(::chmod(runtime.Path().c_str(), 0700), 0);
  const ScopedVariable variable(posix::kRuntimeFolderVariable, runtime.Path().c_str());
  const std::string folder = SessionFolder();
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the text begins with this prefix. Other tests here use the same form.
  ASSERT_EQ(folder.rfind(runtime.Path().string() + "/halvo-", 0), 0u) << folder;
  {
    SharedMemory memory;
    ASSERT_TRUE(memory.Open(u"Local\\HalvoPlacementTest", kSectionBytes, nullptr));
    SessionLock lock;
    ASSERT_TRUE(lock.Open(u"Local\\HalvoPlacementTest"));
    struct stat info {};
    ASSERT_TRUE(Exists(folder, &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The lock object holds the change record too: no file of its own.
    EXPECT_FALSE(Exists(folder + "/Local\\HalvoPlacementTest.journal.section"));
    // The backslash is an ordinary character in a POSIX file name, so
    // "Local\HalvoPlacementTest.section" is one file directly in the session folder and not a file
    // in a folder named Local.
    for (const char* file :
         {"/Local\\HalvoPlacementTest.section", "/Local\\HalvoPlacementTest.session"}) {
      ASSERT_TRUE(Exists(folder + file, &info)) << file;
      EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
      EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
  }
  // Both handles closed with the block above, and the section file has to go with them.
  EXPECT_FALSE(Exists(folder + "/Local\\HalvoPlacementTest.section"));
  const ScopedVariable noRuntime(posix::kRuntimeFolderVariable, nullptr);
  EXPECT_EQ(SessionFolder().rfind(std::string(posix::kSharedMemoryFolder) + "/", 0), 0u);
}

// The files of a process share one open folder while any of them is open; once the last one has
// gone, the next open finds and checks the folder afresh.
TEST(SessionFolder, IsCheckedAgainOnceTheProcessHoldsNoFileInIt) {
  const std::string session = UniqueSession("held");
  const SessionFolderRemoval removal(session);
  const ScopedVariable variable(posix::kSessionVariable, session.c_str());
  const std::string folder = SessionFolder();
  {
    SharedMemory first;
    // Opening the first file creates the folder, and both handles end with this block, so the
    // process holds no file in it afterwards.
    ASSERT_TRUE(first.Open(u"Local\\HalvoHeldFolderTest", kSectionBytes, nullptr));
    SessionLock lock;
    ASSERT_TRUE(lock.Open(u"Local\\HalvoHeldFolderTest"));
    EXPECT_TRUE(Exists(folder + "/Local\\HalvoHeldFolderTest.session"));
  }
  // Made again after it was removed: no descriptor of the removed folder was kept.
  ASSERT_EQ(::unlink((folder + "/sections.guard").c_str()), 0);
  // Succeeds only on an empty folder, so it also shows that the section and lock files went with
  // their handles and that the guard was the only file left.
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  {
    SharedMemory again;
    // Through a descriptor of the removed folder no file could be created, so success here means
    // that the folder was looked up by its path and made again.
    ASSERT_TRUE(again.Open(u"Local\\HalvoHeldFolderTest", kSectionBytes, nullptr));
    EXPECT_TRUE(Exists(folder + "/Local\\HalvoHeldFolderTest.section"));
  }
  // Refused once others may enter it.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  ::testing::internal::CaptureStderr();
  SharedMemory refused;
  EXPECT_FALSE(refused.Open(u"Local\\HalvoHeldFolderTest", kSectionBytes, nullptr));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  // The handle from the block above has gone, so this open checks the folder anew and meets the
  // mode 0755 set just before.
  EXPECT_NE(errors.find("is open to group or others"), std::string::npos) << errors;
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
}

// A lock file the held folder keeps open is one open file, whose flock a child of fork would share:
// the child opens its own, so the parent's hold excludes it as any other process's does.
TEST(SessionFolder, AKeptLockFileExcludesAChildOfFork) {
  const std::string session = UniqueSession("fork");
  const SessionFolderRemoval removal(session);
  const ScopedVariable variable(posix::kSessionVariable, session.c_str());
  SharedMemory memory;  // holds the folder, so that its guard is kept open
  ASSERT_TRUE(memory.Open(u"Local\\HalvoKeptFileTest", kSectionBytes, nullptr));
  const posix::SessionFolderHold folder = posix::SessionFolderHold::Take();
  ASSERT_TRUE(folder.IsValid());
  // Taken before the fork and held until the end of the test, so the child starts with a copy of
  // the descriptor that carries the lock.
  const posix::FolderFileLock held(folder, "sections.guard", std::chrono::milliseconds(100));
  ASSERT_TRUE(held.IsHeld());
  const pid_t child = ::fork();
  if (child == 0) {
    const posix::SessionFolderHold inChild = posix::SessionFolderHold::Take();
    // A guard held here would mean that the child got in through the inherited open file. The
    // answer is passed on as the exit code, 1 for taken, and _exit skips the destructors, so the
    // child does not clean up objects that the parent still uses.
    const posix::FolderFileLock taken(inChild, "sections.guard", std::chrono::milliseconds(20));
    ::_exit(taken.IsHeld() ? 1 : 0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child took the guard its parent holds";
}

TEST(SessionFolder, ARuntimeFolderOthersMayEnterIsRefusedWithItsOwnerAndMode) {
  const halvo::testing::TempDirectory runtime("halvo-runtime");
  // The owner is right, but group and others may enter, so it is the mode alone that makes the
  // folder unfit. The open fails instead of turning to the shared memory folder.
  ASSERT_EQ(::chmod(runtime.Path().c_str(), 0755), 0);
  const ScopedVariable variable(posix::kRuntimeFolderVariable, runtime.Path().c_str());
  ::testing::internal::CaptureStderr();
  SharedMemory memory;
  EXPECT_FALSE(memory.Open(u"Local\\HalvoPlacementTest", kSectionBytes, nullptr));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(
      errors.find("ERROR: XDG_RUNTIME_DIR=\"" + runtime.Path().string() +
                  "\" is no private folder of this user: owner uid " + std::to_string(geteuid())),
      std::string::npos)
      << errors;
  EXPECT_NE(errors.find("mode 0755"), std::string::npos) << errors;
}

// A second local user, made for the test when it runs as root.
std::optional<passwd> SecondUser() {
  // A user left from an earlier run is used again.
  if (::getpwnam(kSecondUser) == nullptr) {
    const std::string command =
        std::string("useradd --system --no-create-home --shell /bin/false ") + kSecondUser +
        " >/dev/null 2>&1";
    // The outcome of the command is ignored because the lookup that follows decides: without the
    // user the function returns nothing.
    static_cast<void>(std::system(command.c_str()));
  }
  const passwd* user = ::getpwnam(kSecondUser);
  // Copies the record but not the strings it points to, which a later getpwnam may overwrite. The
  // callers use only the numeric ids.
  return user != nullptr ? std::optional<passwd>(*user) : std::nullopt;
}

// Runs `body` in a child process as `user`; its exit code.
int RunAs(const passwd& user, const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The order matters: the groups and the group id have to change while the process is still
    // root, since setuid gives up the right to do so. Exit code 100 tells a failure here from the
    // 0 or 1 of the bodies.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 || ::setuid(user.pw_uid) != 0) {
      ::_exit(100);
    }
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    // Stands for a child that could not be started or waited for, or that did not exit normally;
    // an exit code is never negative.
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST(SessionFolder, ANameAnotherUserTookFirstIsRefusedNamingItsOwnerAndARuntimeFolderAvoidsIt) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a second user (useradd) that squats the folder's name";
  }
  const std::optional<passwd> squatter = SecondUser();
  ASSERT_TRUE(squatter.has_value()) << "useradd could not make " << kSecondUser;
  const std::string owner =
      "owner uid " + std::to_string(squatter->pw_uid) + " (" + kSecondUser + ")";
  // Each entry is one way to occupy the folder's name, with the words of the refusal it must
  // cause. squat runs as the second user and returns 0 only if that user really made the entry.
  const struct {
    const char* what;
    const char* refusal;
    std::function<int(const std::string&)> squat;
  } squats[] = {
      {"folder", "belongs to another user",
       [](const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : 1; }},
      {"symbolic link", "is a symbolic link, not a folder",
       [](const std::string& path) { return ::symlink("/tmp", path.c_str()) == 0 ? 0 : 1; }},
      {"file", "is not a folder",
       [](const std::string& path) {
         // O_EXCL makes the call fail when the name exists already, so success proves that the
         // file belongs to the second user.
         const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0666);
         return fd >= 0 && ::close(fd) == 0 ? 0 : 1;
       }},
  };
  for (const auto& squat : squats) {
    SCOPED_TRACE(squat.what);
    const std::string session = UniqueSession("squatted");
    const ScopedVariable variable(posix::kSessionVariable, session.c_str());
    // Without a runtime folder the session folder falls under the shared memory folder, where this
    // second user can create entries too.
    const ScopedVariable noRuntime(posix::kRuntimeFolderVariable, nullptr);
    const std::string folder = SessionFolder();
    ASSERT_EQ(RunAs(*squatter, [&] { return squat.squat(folder); }), 0);

    ::testing::internal::CaptureStderr();
    SharedMemory memory;
    EXPECT_FALSE(memory.Open(u"Local\\HalvoSquatTest", kSectionBytes, nullptr));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The line must begin with the path, the kind of obstacle and the owner; what follows the
    // owner is left open.
    EXPECT_EQ(
        errors.rfind("ERROR: session folder \"" + folder + "\" " + squat.refusal + ": " + owner, 0),
        0u)
        << errors;

    // In a private runtime folder nobody else can take the name first.
    const halvo::testing::TempDirectory runtime("halvo-runtime");
    ASSERT_EQ(::chmod(runtime.Path().c_str(), 0700), 0);
    const ScopedVariable placed(posix::kRuntimeFolderVariable, runtime.Path().c_str());
    // The body runs in the child, where SessionFolder sees the inherited variable and gives a path
    // inside the runtime folder. Mode 0700 keeps the second user out of it, so the attempt has to
    // fail.
    EXPECT_NE(RunAs(*squatter, [&] { return squat.squat(SessionFolder()); }), 0);
    // The session name is still the one occupied in the shared folder, so only the new place makes
    // this open succeed. Declared after the runtime folder, the section closes before that folder
    // is removed.
    SharedMemory placedMemory;
    EXPECT_TRUE(placedMemory.Open(u"Local\\HalvoSquatTest", kSectionBytes, nullptr));
    ::unlink(folder.c_str());
    ::rmdir(folder.c_str());
  }
}

}  // namespace
}  // namespace halvo::os
