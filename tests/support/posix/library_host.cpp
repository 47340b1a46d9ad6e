#include "support/posix/library_host.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace halvo::e2e {
namespace {

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (extra.find(name) == extra.end()) merged.push_back(text);
  }
  for (const auto& [name, value] : extra) merged.push_back(name + "=" + value);
  return merged;
}

std::vector<char*> PointersOf(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::string AdspsimPath() {
  return HALVO_E2E_ADSPSIM;
}
std::string LibraryPath() {
  return HALVO_E2E_LIBRARY;
}
std::string HalvofxPath() {
  return HALVO_E2E_HALVOFX;
}

ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& environment) {
  ProgramResult result;
  TempDir streams;
  const std::string outPath = streams.File("out");
  const std::string errPath = streams.File("err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> argTexts = args;
  std::vector<std::string> envTexts = MergedEnvironment(environment);
  std::vector<char*> argv = PointersOf(argTexts);
  std::vector<char*> envp = PointersOf(envTexts);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.err = "cannot run " + args.front();
    return result;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadWholeFile(outPath);
  result.err = ReadWholeFile(errPath);
  return result;
}

void WriteRegistry(const std::string& path, const std::vector<std::string>& valueLines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "Windows Registry Editor Version 5.00\r\n\r\n"
      << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvo Audio\\Orvasonic\\General]\r\n";
  for (const std::string& line : valueLines) out << line << "\r\n";
}

Simulator::Simulator(const std::string& root, const std::vector<std::string>& options)
    : m_sRoot(root), m_sLog(root + ".log") {
  std::error_code ignored;
  std::filesystem::remove(m_sLog, ignored);  // the daemon appends; each simulator logs afresh
  std::vector<std::string> args = {AdspsimPath(), "--root", m_sRoot, "--log", m_sLog};
  args.insert(args.end(), options.begin(), options.end());
  const ProgramResult started = RunProgram(args);
  m_bStarted = started.exitCode == 0;
  m_sStartError = started.err;
}

Simulator::~Simulator() {
  if (m_bStarted) static_cast<void>(RunProgram({AdspsimPath(), "--root", m_sRoot, "--stop"}));
}

nlohmann::json Simulator::Dump() const {
  const ProgramResult dump = RunProgram({AdspsimPath(), "--root", m_sRoot, "--dump"});
  if (dump.exitCode != 0) return nullptr;
  return nlohmann::json::parse(dump.out, nullptr, false);
}

nlohmann::json Simulator::Module(uint32_t id) const {
  const nlohmann::json dump = Dump();
  if (!dump.is_object()) return nullptr;
  for (const nlohmann::json& module : dump["modules"]) {
    if (module["id"] == id) return module;
  }
  return nullptr;
}

std::vector<nlohmann::json> Simulator::Log() const {
  std::vector<nlohmann::json> requests;
  std::ifstream in(m_sLog);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) requests.push_back(nlohmann::json::parse(line, nullptr, false));
  }
  return requests;
}

void Simulator::Kill() {
  const std::string pidText = ReadWholeFile(m_sRoot + "/adspsim.pid");
  const pid_t pid = static_cast<pid_t>(std::atol(pidText.c_str()));
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  // The daemon is not our child: wait until the pid is gone.
  for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m_bStarted = false;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace halvo::e2e
