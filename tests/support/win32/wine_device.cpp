/*
 * Gives tests control of the simulated DSP driver, the product's registry tree and this process's
 * debugger output, and builds coefficient blocks and records. Driver reads the journal page by
 * page and remembers how far NewRequests() has come. DebugMonitor serves the shared debug buffer
 * on a thread of its own, which fills a list under a mutex; Lines() sends a marker through the
 * same buffer and waits for it before copying that list. Failures go to gtest, so a helper may
 * return an empty or partial result in a test that has already failed.
 */
#include "support/win32/wine_device.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "adspsim/driver/driver_options.h"
#include "engine/Orvasonic3Control.h"
#include "engine/state_blocks.h"

namespace halvo::wine_device {
namespace {

constexpr wchar_t kProductTree[] = L"SOFTWARE\\Halvo Audio";
constexpr wchar_t kGeneralKey[] = L"SOFTWARE\\Halvo Audio\\Orvasonic\\General";
// Room offered to the engine for one block; EngineBlock cuts the vector down to the size that
// comes back.
constexpr int32_t kBlockCapacity = 4096;
constexpr uint32_t kDebugBufferBytes = 4096;  // DBWIN_BUFFER: process id, then the text
constexpr auto kSyncTimeout = std::chrono::seconds(20);

}  // namespace

// ---- Driver ----

Driver::Driver() {
  EXPECT_TRUE(m_Control.IsOpen())
      << "the simulated DSP driver's control device does not open (system error "
      << m_Control.OpenError() << "): is the prefix booted with the driver installed?";
}

void Driver::Restart(const std::vector<std::string>& words) {
  adspsim_driver_options options{};
  std::string error;
  // ASSERT_TRUE leaves only this function: after refused options the caller runs on, with the
  // driver not restarted and m_nNextUnseen unchanged.
  ASSERT_TRUE(adspsim::ParseDriverOptions(words, &options, &error)) << error;
  ASSERT_EQ(m_Control.Restart(options), 0u);
  // The restarted journal numbers its requests from 1 again, so an old position would skip the new
  // ones.
  m_nNextUnseen = 1;
}

void Driver::SetInterfaces(uint32_t count, bool brokenFirst) {
  const adspsim_driver_interfaces interfaces{count, brokenFirst ? 1u : 0u};
  ASSERT_EQ(m_Control.SetInterfaces(interfaces), 0u);
}

// Collects pages until the journal has no more. Asked from 1, a page ending at 40 with
// nextSequence 101 leads to a read from 41; the loop ends once the next number wanted is 101.
std::vector<adspsim::JournalEntry> Driver::ReadFrom(uint32_t firstSequence) {
  std::vector<adspsim::JournalEntry> entries;
  for (;;) {
    adspsim::JournalPage page;
    const uint32_t error = m_Control.ReadJournal(firstSequence, &page);
    if (error != 0) {
      ADD_FAILURE() << "reading the journal failed with system error " << error;
      return entries;
    }
    // A page that starts later than asked means that older entries were dropped. The test fails,
    // but the entries still kept are collected.
    EXPECT_EQ(page.firstSequence, firstSequence)
        << "the journal no longer keeps requests " << firstSequence << " .. "
        << page.firstSequence - 1 << ": read it more often";
    // An empty page must end the loop before back() is called on it.
    if (page.entries.empty()) return entries;
    firstSequence = page.entries.back().sequence + 1;
    entries.insert(entries.end(), std::make_move_iterator(page.entries.begin()),
                   std::make_move_iterator(page.entries.end()));
    if (firstSequence == page.nextSequence) return entries;
  }
}

std::vector<adspsim::JournalEntry> Driver::Requests() {
  return ReadFrom(1);
}

std::vector<adspsim::JournalEntry> Driver::NewRequests() {
  std::vector<adspsim::JournalEntry> entries = ReadFrom(m_nNextUnseen);
  // Advances only past what is returned: after entries 1 to 3 the next call starts at 4.
  // Requests() leaves this position alone, so the two can be mixed.
  if (!entries.empty()) m_nNextUnseen = entries.back().sequence + 1;
  return entries;
}

std::vector<adspsim::JournalEntry> Driver::RequestsOf(int32_t command) {
  std::vector<adspsim::JournalEntry> entries;
  for (adspsim::JournalEntry& entry : Requests()) {
    if (entry.Command() == command) entries.push_back(std::move(entry));
  }
  return entries;
}

adspsim::SimulatorState Driver::State() {
  std::optional<adspsim::SimulatorState> state = m_Control.State();
  if (!state) {
    ADD_FAILURE() << "the driver's state dump could not be read";
    return {};
  }
  return *state;
}

adspsim::ModuleState Driver::Module(uint32_t id) {
  // Each call takes a new dump, so keep the returned copy when several fields must belong to the
  // same moment.
  const adspsim::SimulatorState state = State();
  const adspsim::ModuleState* module = state.Module(id);
  if (module == nullptr) {
    ADD_FAILURE() << "the dump has no module " << id;
    return {};
  }
  return *module;
}

// ---- ProductRegistry ----

ProductRegistry::ProductRegistry() {
  // The result is not checked because the tree is often absent here, which RegDeleteTreeW reports
  // as an error.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductTree);
}

ProductRegistry::~ProductRegistry() {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductTree);
}

void ProductRegistry::SetValue(const wchar_t* name, uint32_t type,
                               const std::vector<uint8_t>& bytes) {
  HKEY key = nullptr;
  // Opens the key or creates it with its parents, so values can be set again after Clear() has
  // deleted the tree.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGeneralKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The status is kept until the key is closed, since a failing ASSERT_EQ returns at once and
  // would leak the handle.
  const LSTATUS status =
      RegSetValueExW(key, name, 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  RegCloseKey(key);
  ASSERT_EQ(status, ERROR_SUCCESS);
}

void ProductRegistry::SetDword(const wchar_t* name, uint32_t value) {
  std::vector<uint8_t> bytes(sizeof value);
  // REG_DWORD data is in the machine's own byte order: 1 becomes 01 00 00 00.
  std::memcpy(bytes.data(), &value, sizeof value);
  SetValue(name, REG_DWORD, bytes);
}

void ProductRegistry::Clear() {
  // Deletes the whole product tree, not just the General key.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kProductTree);
}

// ---- DebugMonitor ----

struct DebugMonitor::State {
  HANDLE buffer = nullptr;
  HANDLE bufferReady = nullptr;  // set by the monitor: a writer may fill the buffer
  HANDLE dataReady = nullptr;    // set by a writer: the buffer holds a line
  HANDLE stop = nullptr;
  const uint8_t* view = nullptr;
  std::string error;
  // Joinable only after a successful Start(), which is what IsListening() tests.
  std::thread thread;

  // Guards lines and both marker counters, which the serving thread and the callers of Lines()
  // share.
  std::mutex mutex;
  std::condition_variable seen;
  std::vector<std::string> lines;
  uint64_t markersSeen = 0;
  uint64_t markersSent = 0;

  bool Start();
  void Serve();
  void Take(const char* text);
  ~State();
};

namespace {
// Written by Lines() to learn that every earlier line has been taken: the shared buffer carries
// one line at a time, in order.
constexpr char kMarker[] = "\x01wine_device monitor marker";
}  // namespace

bool DebugMonitor::State::Start() {
  buffer = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDebugBufferBytes,
                              L"DBWIN_BUFFER");
  // CreateFileMappingW succeeds on an existing name too and tells so only through the last error,
  // which has to be read before another system call changes it.
  if (buffer != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    error = "another debug-output monitor runs in this prefix";
    return false;
  }
  // Both named events reset themselves, so one signal lets one waiter through.
  bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
  dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
  stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (buffer == nullptr || bufferReady == nullptr || dataReady == nullptr || stop == nullptr) {
    error = "the debug buffer's objects could not be made: system error " +
            std::to_string(GetLastError());
    return false;
  }
  view = static_cast<const uint8_t*>(MapViewOfFile(buffer, FILE_MAP_READ, 0, 0, 0));
  if (view == nullptr) {
    error = "the debug buffer does not map: system error " + std::to_string(GetLastError());
    return false;
  }
  // Started last, because Serve() uses the events and the view without checking them.
  thread = std::thread([this] { Serve(); });
  return true;
}

void DebugMonitor::State::Take(const char* text) {
  // The text may fill the buffer without a terminator, so the search stops after the 4092 bytes
  // that follow the process id.
  std::string line(text, strnlen(text, kDebugBufferBytes - sizeof(DWORD)));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  {
    const std::lock_guard<std::mutex> guard(mutex);
    if (line == kMarker) {
      ++markersSeen;
    } else {
      lines.push_back(std::move(line));
    }
  }
  seen.notify_all();
}

void DebugMonitor::State::Serve() {
  // The stop event comes first because the lowest signalled index is reported: when both are set,
  // the loop ends.
  const HANDLE waits[] = {stop, dataReady};
  // Lets the first writer in; until then the buffer counts as taken.
  SetEvent(bufferReady);
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    DWORD processId = 0;
    std::memcpy(&processId, view, sizeof processId);
    // Other processes of the prefix write here too; only this one's lines count.
    if (processId == GetCurrentProcessId())
      Take(reinterpret_cast<const char*>(view + sizeof processId));
    // Signalled only after Take() has copied the text, or the next writer could overwrite it.
    // Skipped lines need it too, since their writers share the buffer.
    SetEvent(bufferReady);
  }
}

// The thread is joined before the view is unmapped and the handles are closed, as Serve() uses
// them to its end. After a failed Start() some members are still null and are passed over.
DebugMonitor::State::~State() {
  if (thread.joinable()) {
    SetEvent(stop);
    thread.join();
  }
  if (view != nullptr) UnmapViewOfFile(view);
  for (HANDLE handle : {buffer, bufferReady, dataReady, stop}) {
    if (handle != nullptr) CloseHandle(handle);
  }
}

DebugMonitor::DebugMonitor() : m_pState(std::make_unique<State>()) {
  if (!m_pState->Start()) ADD_FAILURE() << "debug-output monitor: " << m_pState->error;
}

DebugMonitor::~DebugMonitor() = default;

bool DebugMonitor::IsListening() const {
  return m_pState->thread.joinable();
}

const std::string& DebugMonitor::StartError() const {
  return m_pState->error;
}

std::vector<std::string> DebugMonitor::Lines() {
  if (!IsListening()) return {};
  uint64_t marker = 0;
  {
    const std::lock_guard<std::mutex> guard(m_pState->mutex);
    // Numbers this call's marker: the third call waits until three markers have been seen.
    marker = ++m_pState->markersSent;
  }
  // Sent without the mutex held: the write may have to wait for the buffer, and the serving thread
  // needs the mutex in Take() before it frees the buffer.
  OutputDebugStringA(kMarker);
  std::unique_lock<std::mutex> lock(m_pState->mutex);
  if (!m_pState->seen.wait_for(lock, kSyncTimeout, [&] { return m_pState->markersSeen >= marker; }))
    ADD_FAILURE() << "the debug-output monitor did not see its own marker";
  return m_pState->lines;
}

void DebugMonitor::Clear() {
  static_cast<void>(Lines());  // takes what is under way first
  const std::lock_guard<std::mutex> guard(m_pState->mutex);
  m_pState->lines.clear();
}

// ---- Library ----

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of 0 means failure and MAX_PATH a cut path; both give an empty string. Then
  // find_last_of returns npos, npos + 1 wraps to 0, and the result is empty as well.
  std::string folder(path, length < MAX_PATH ? length : 0);
  return folder.substr(0, folder.find_last_of('\\') + 1);
}

// ---- engine ----

std::vector<uint8_t> EngineBlock(const std::vector<std::pair<uint32_t, double>>& changes,
                                 uint32_t id) {
  auto engine = std::make_unique<orvasonic::EngineSection>();
  Orvasonic3Control_Initialize(&engine->params, &engine->coefs, &engine->states, 48000.0);
  for (const auto& [changed, value] : changes)
    EXPECT_EQ(Orvasonic3Control_SetParameter(&engine->params, &engine->coefs, changed, value), 0);
  std::vector<uint8_t> block(kBlockCapacity);
  uint32_t blockId = 0;
  // Goes in as the capacity and comes back as the block's real length.
  int32_t size = kBlockCapacity;
  if (Orvasonic3Control_CreateBinaryCoefficientsArray(&engine->coefs, id, &blockId, block.data(),
                                                      &size) != 0)
    return {};
  block.resize(static_cast<std::size_t>(size));
  return block;
}

std::vector<uint8_t> ParameterRecord(const std::vector<uint8_t>& block) {
  // Zero-filled, so the bytes behind a short block are 0. The block must fit between its offset
  // and the record's end.
  std::vector<uint8_t> record(ADSPSIM_MAX_DATA_BYTES, 0);
  if (block.size() < ADSPSIM_BLOCK_HEAD_BYTES) return record;
  const auto blockSize = static_cast<uint32_t>(block.size());
  std::memcpy(&record[ADSPSIM_RECORD_BLOCK_ID_OFFSET], block.data(), 4);  // the block's identifier
  record[ADSPSIM_RECORD_ONE_OFFSET] = 1;
  // Counts the whole block, head included.
  std::memcpy(&record[ADSPSIM_RECORD_BLOCK_SIZE_OFFSET], &blockSize, 4);
  std::memcpy(&record[ADSPSIM_RECORD_BLOCK_OFFSET], block.data(), block.size());
  return record;
}

std::vector<int32_t> BlockWords(const std::vector<uint8_t>& block) {
  if (block.size() < ADSPSIM_BLOCK_HEAD_BYTES) return {};
  // The division drops an incomplete last word: 10 payload bytes give 2 words.
  std::vector<int32_t> words((block.size() - ADSPSIM_BLOCK_HEAD_BYTES) / 4);
  std::memcpy(words.data(), block.data() + ADSPSIM_BLOCK_HEAD_BYTES, 4 * words.size());
  return words;
}

}  // namespace halvo::wine_device
