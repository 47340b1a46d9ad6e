// The places under a device root are taken only when nobody else can change them: the library and
// adspsim refuse a root in a folder others may write to, adspsim never follows a link planted for
// its own files, and the library refuses a device socket served by another user.
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device/AdspDevice.h"
#include "messages/quoted_text.h"
#include "os/device_interface.h"
#include "support/temp_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr char kClassFolder[] = "{75A73EF4-699E-4E19-ACAC-8631A3095AD7}";
constexpr char kOtherUser[] = "halvo-peer";

// A fresh folder of the test's own with the given mode, removed with all it holds.
class Folder {
 public:
  explicit Folder(mode_t mode) { chmod(m_Path.c_str(), mode); }
  [[nodiscard]] const std::string& Path() const { return m_Path; }

 private:
  const halvo::testing::TempDirectory m_Folder{"halvo-owned-test"};
  const std::string m_Path = m_Folder.Path().string();
};

// Runs adspsim with `arguments`; its exit status, standard output and error together.
int RunAdspsim(const std::string& arguments, std::string* output) {
  const std::string command = std::string(ADSPSIM_PROGRAM) + " " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 512> chunk{};
  output->clear();
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) *output += chunk.data();
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class ScopedRoot {
 public:
  explicit ScopedRoot(const std::string& root) { setenv("HALVO_DEVICE_ROOT", root.c_str(), 1); }
  ~ScopedRoot() { unsetenv("HALVO_DEVICE_ROOT"); }
  ScopedRoot(const ScopedRoot&) = delete;
  ScopedRoot& operator=(const ScopedRoot&) = delete;
};

std::string OpenErrorLines() {
  AdspDevice device;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(device.Open(), kAdspDeviceNotOpened);
  return ::testing::internal::GetCapturedStderr();
}

TEST(OwnedPlaces, TheLibraryRefusesARootInAFolderOthersMayWrite) {
  Folder open(0777);
  const std::string root = open.Path() + "/dsp";
  ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((root + "/" + kClassFolder).c_str(), 0700), 0);
  ScopedRoot scoped(root);
  EXPECT_EQ(OpenErrorLines(), "ERROR: device root \"" + root + "\" refused: \"" + open.Path() +
                                  "\" is writable by others\n"
                                  "ERROR: WinApiException SetupDiGetClassDevs 0x5\n");
  // The same root, once its folder is closed to others, is an empty set: no device.
  chmod(open.Path().c_str(), 0755);
  EXPECT_EQ(OpenErrorLines(), "ERROR: Failed to find the device\n");
}

TEST(OwnedPlaces, TheLibraryRefusesAClassFolderOthersMayWrite) {
  Folder root(0700);
  const std::string classFolder = root.Path() + "/" + kClassFolder;
  ASSERT_EQ(mkdir(classFolder.c_str(), 0700), 0);
  chmod(classFolder.c_str(), 0733);
  ScopedRoot scoped(root.Path());
  // Long paths are cut in messages as every outside text is.
  const std::string quoted = halvo::QuotedText(classFolder);
  EXPECT_EQ(OpenErrorLines(), "ERROR: interface folder " + quoted + " refused: " + quoted +
                                  " is writable by others\n"
                                  "ERROR: WinApiException SetupDiGetClassDevs 0x5\n");
}

TEST(OwnedPlaces, AdspsimRefusesARootInAFolderOthersMayWrite) {
  Folder open(0777);
  const std::string root = open.Path() + "/dsp";
  std::string output;
  EXPECT_EQ(RunAdspsim("--root " + root + " --foreground", &output), 1);
  EXPECT_EQ(output, "adspsim: the device root \"" + root + "\" is refused: \"" + open.Path() +
                        "\" is writable by others\n");
  EXPECT_FALSE(fs::exists(root + "/adspsim.pid"));
}

TEST(OwnedPlaces, AdspsimFollowsNoLinkPlantedForItsFiles) {
  Folder victimFolder(0700);
  const std::string victim = victimFolder.Path() + "/precious";
  std::ofstream(victim) << "keep me\n";
  Folder root(0700);
  // The pid file, the file it is written through and the log: each a link to the victim.
  for (const char* name : {"adspsim.pid", "adspsim.pid.writing", "journal.log"})
    ASSERT_EQ(symlink(victim.c_str(), (root.Path() + "/" + name).c_str()), 0) << name;
  std::string output;
  EXPECT_EQ(RunAdspsim("--root " + root.Path() + " --log " + root.Path() + "/journal.log", &output),
            1);
  EXPECT_NE(output.find("cannot open the log"), std::string::npos) << output;
  ASSERT_EQ(unlink((root.Path() + "/journal.log").c_str()), 0);
  // Without the log the daemon starts; its pid file replaces the links, never writes through them.
  EXPECT_EQ(RunAdspsim("--root " + root.Path(), &output), 0) << output;
  EXPECT_EQ(RunAdspsim("--root " + root.Path() + " --stop", &output), 0) << output;
  EXPECT_EQ(ReadFile(victim), "keep me\n");
  struct stat info {};
  EXPECT_NE(lstat((root.Path() + "/adspsim.pid.writing").c_str(), &info), 0);
}

// A second user of the machine: created when this test runs as root, else the test is skipped.
bool OtherUser(uid_t* uid, gid_t* gid) {
  if (geteuid() != 0) return false;
  if (getpwnam(kOtherUser) == nullptr) {
    const std::string command =
        std::string("useradd --system --no-create-home --shell /bin/false ") + kOtherUser +
        " >/dev/null 2>&1";
    (void)!std::system(command.c_str());
  }
  const passwd* entry = getpwnam(kOtherUser);
  if (entry == nullptr) return false;
  *uid = entry->pw_uid;
  *gid = entry->pw_gid;
  return true;
}

TEST(OwnedPlaces, ASocketServedByAnotherUserIsRefused) {
  uid_t uid = 0;
  gid_t gid = 0;
  if (!OtherUser(&uid, &gid))
    GTEST_SKIP() << "needs a second user: run as root to have the test create " << kOtherUser;
  Folder root(0700);
  const std::string folder = root.Path() + "/" + kClassFolder;
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  const std::string path = folder + "/0000";
  // The socket file is this user's; the process that listens on it is the other user's.
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t server = fork();
  if (server == 0) {
    if (setgid(gid) != 0 || setuid(uid) != 0 || listen(listener, 4) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    for (;;) {
      const int client = accept(listener, nullptr, nullptr);
      if (client >= 0) close(client);
    }
  }
  close(listener);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  {
    ScopedRoot scoped(root.Path());
    EXPECT_EQ(OpenErrorLines(), "ERROR: WinApiException CreateFile 0x5\n");
  }
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
}

}  // namespace
