// Reads the driver host's request journal (ADSPSIM_DRIVER_READ_JOURNAL, adspsim_journal.h) back
// into values, for the tests and tools that check the bytes each request carried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adspsim/driver/adspsim_journal.h"

namespace adspsim {

struct JournalEntry {
  uint32_t sequence = 0;
  uint32_t interfaceIndex = 0;
  uint32_t ioctlCode = 0;
  uint32_t status = 0;          // the Win32 status the request completed with
  std::vector<uint8_t> header;  // as it arrived (its first 16 bytes)
  uint32_t dataBytes = 0;
  bool sent = false;      // `data` is what the client sent (a command)
  bool answered = false;  // `data` is what the driver answered (a query that succeeded)
  bool cut = false;       // the driver kept only the first bytes: `data` ends early
  // The whole data buffer (dataBytes bytes, its zero tail restored) when sent or answered and not
  // cut; the kept bytes when cut; empty otherwise.
  std::vector<uint8_t> data;

  // Fields of the header, 0 when it was shorter than 16 bytes.
  [[nodiscard]] uint32_t ModuleId() const;
  [[nodiscard]] uint32_t Instance() const;
  [[nodiscard]] int32_t Command() const;
  [[nodiscard]] uint32_t TotalSize() const;
};

struct JournalPage {
  uint32_t firstSequence = 0;   // of the first entry (nextSequence when there is none)
  uint32_t nextSequence = 0;    // the journal's next sequence number
  uint32_t oldestSequence = 0;  // the oldest entry the journal still keeps
  std::vector<JournalEntry> entries;
};

// Parses one ADSPSIM_DRIVER_READ_JOURNAL answer; nullopt when the bytes are not one (a count that
// does not match, an entry that runs past the end, kept bytes beyond the buffer or the limit,
// sequence numbers out of order).
[[nodiscard]] std::optional<JournalPage> ParseJournal(std::span<const uint8_t> bytes);

}  // namespace adspsim
