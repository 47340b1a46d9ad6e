/*
 * Sends each request to the driver's control device as one blocking DeviceIoControl and turns the
 * outcome into a Win32 error number. The constructor opens the device and keeps either the handle
 * or the reason it failed; every request goes through Call, which returns that reason when there
 * is no handle. Methods that receive data also check the answer's length or layout, so a malformed
 * one becomes ERROR_INVALID_DATA instead of success.
 */
#include "adspsim/driver/driver_client.h"

#include <windows.h>

#include <vector>

namespace adspsim {
namespace {

// One journal answer: a few of the largest entries, dozens of the usual ones; a small answer keeps
// the frequent reads cheap, and a reader wanting more asks again from where the answer ended.
constexpr uint32_t kJournalAnswerBytes = 16u * 1024u;
// With a smaller buffer an answer might carry no entry although some remain, and a reader looping
// over pages would take that for the end.
static_assert(kJournalAnswerBytes >= ADSPSIM_JOURNAL_MIN_READ_BYTES);
constexpr uint32_t kErrorInvalidData = 13;  // ERROR_INVALID_DATA

HANDLE ToHandle(void* handle) {
  return static_cast<HANDLE>(handle);
}

uint32_t LastError() {
  // Callers treat 0 as success, so a failure that left no error code is reported as
  // ERROR_GEN_FAILURE.
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? static_cast<uint32_t>(error) : ERROR_GEN_FAILURE;
}

}  // namespace

DriverControl::DriverControl()
    : m_hControl(CreateFileW(ADSPSIM_DRIVER_CONTROL_PATH, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (!IsOpen()) m_dwOpenError = LastError();
}

DriverControl::~DriverControl() {
  if (IsOpen()) CloseHandle(ToHandle(m_hControl));
}

bool DriverControl::IsOpen() const {
  // CreateFileW signals failure with INVALID_HANDLE_VALUE, not with null.
  return ToHandle(m_hControl) != INVALID_HANDLE_VALUE;
}

uint32_t DriverControl::Call(uint32_t code, const void* input, uint32_t inputBytes, void* output,
                             uint32_t outputBytes, uint32_t* answered) {
  if (!IsOpen()) return m_dwOpenError;
  // DeviceIoControl requires this variable when no OVERLAPPED is passed, even if the caller does
  // not want the count.
  DWORD returned = 0;
  if (!DeviceIoControl(ToHandle(m_hControl), code, const_cast<void*>(input), inputBytes, output,
                       outputBytes, &returned, nullptr))
    return LastError();
  if (answered != nullptr) *answered = returned;
  return ERROR_SUCCESS;
}

uint32_t DriverControl::Restart(const adspsim_driver_options& options) {
  return Call(ADSPSIM_DRIVER_RESTART, &options, sizeof options, nullptr, 0, nullptr);
}

uint32_t DriverControl::SetInterfaces(const adspsim_driver_interfaces& interfaces) {
  return Call(ADSPSIM_DRIVER_SET_INTERFACES, &interfaces, sizeof interfaces, nullptr, 0, nullptr);
}

uint32_t DriverControl::Info(adspsim_driver_info* info) {
  uint32_t answered = 0;
  const uint32_t error = Call(ADSPSIM_DRIVER_INFO, nullptr, 0, info, sizeof *info, &answered);
  if (error != ERROR_SUCCESS) return error;
  // The record states its own size as well, so a driver built with another layout of the structure
  // is noticed.
  return answered == sizeof *info && info->record_bytes == sizeof *info ? ERROR_SUCCESS
                                                                        : kErrorInvalidData;
}

uint32_t DriverControl::DumpText(std::string* text) {
  std::vector<char> answer(ADSPSIM_DUMP_CAPACITY);
  uint32_t answered = 0;
  const uint32_t error = Call(ADSPSIM_DRIVER_DUMP, nullptr, 0, answer.data(),
                              static_cast<uint32_t>(answer.size()), &answered);
  if (error != ERROR_SUCCESS) return error;
  // A dump always answers with the full buffer; the text inside ends at the first NUL, or at the
  // buffer's end if there is none.
  if (answered != answer.size()) return kErrorInvalidData;
  text->assign(answer.data(), strnlen(answer.data(), answer.size()));
  return ERROR_SUCCESS;
}

std::optional<SimulatorState> DriverControl::State() {
  std::string text;
  if (DumpText(&text) != ERROR_SUCCESS) return std::nullopt;
  return ParseDump(text);
}

uint32_t DriverControl::ReadJournal(uint32_t firstSequence, JournalPage* page) {
  std::vector<uint8_t> answer(kJournalAnswerBytes);
  uint32_t answered = 0;
  const uint32_t error = Call(ADSPSIM_DRIVER_READ_JOURNAL, &firstSequence, sizeof firstSequence,
                              answer.data(), static_cast<uint32_t>(answer.size()), &answered);
  if (error != ERROR_SUCCESS) return error;
  // Only the answered bytes are parsed, not the rest of the buffer. *page is assigned after that
  // succeeds, so a failure leaves it as it was.
  std::optional<JournalPage> parsed = ParseJournal(std::span(answer).first(answered));
  if (!parsed) return kErrorInvalidData;
  *page = std::move(*parsed);
  return ERROR_SUCCESS;
}

}  // namespace adspsim
