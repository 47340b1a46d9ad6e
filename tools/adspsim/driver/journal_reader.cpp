/*
 * Decodes the driver's binary journal answer into a JournalPage. ParseJournal reads the head, then
 * has ParseEntry decode one entry after another from the front of the remaining bytes, moving on
 * by the length it reports. Any inconsistency rejects the whole answer, so a caller never gets
 * part of a page.
 */
#include "adspsim/driver/journal_reader.h"

#include <algorithm>

namespace adspsim {
namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters. The casts keep the
// shift by 24 out of signed arithmetic.
uint32_t Load32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
         static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// A field that did not arrive whole reads as 0: the one at offset 8 needs a header of 12 bytes.
uint32_t HeaderField(const std::vector<uint8_t>& header, std::size_t offset) {
  return header.size() >= offset + 4 ? Load32(header.data() + offset) : 0;
}

std::size_t Padded(std::size_t bytes) {
  // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
  return (bytes + 3) & ~std::size_t{3};
}

constexpr uint32_t kKnownFlags =
    ADSPSIM_JOURNAL_SENT | ADSPSIM_JOURNAL_ANSWERED | ADSPSIM_JOURNAL_CUT;

// Reads the entry at the front of `bytes`; its length in *length.
std::optional<JournalEntry> ParseEntry(std::span<const uint8_t> bytes, std::size_t* length) {
  if (bytes.size() < ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES) return std::nullopt;
  const uint8_t* in = bytes.data();
  JournalEntry entry;
  entry.sequence = Load32(in);
  entry.interfaceIndex = Load32(in + 4);
  entry.ioctlCode = Load32(in + 8);
  entry.status = Load32(in + 12);
  const uint32_t headerBytes = Load32(in + 16);
  // The header always occupies 16 bytes, so the next field is at 36. Clipping to the arrived
  // length drops the zero fill of a shorter header.
  entry.header.assign(in + 20, in + 20 + std::min<uint32_t>(headerBytes, ADSPSIM_HEADER_BYTES));
  entry.dataBytes = Load32(in + 36);
  const uint32_t flags = Load32(in + 40);
  const uint32_t kept = Load32(in + 44);
  if ((flags & ~kKnownFlags) != 0 || kept > ADSPSIM_JOURNAL_KEPT_BYTES || kept > entry.dataBytes)
    return std::nullopt;
  entry.sent = (flags & ADSPSIM_JOURNAL_SENT) != 0;
  entry.answered = (flags & ADSPSIM_JOURNAL_ANSWERED) != 0;
  entry.cut = (flags & ADSPSIM_JOURNAL_CUT) != 0;
  if (kept > 0 && !entry.sent && !entry.answered) return std::nullopt;
  *length = ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + Padded(kept);
  // Five kept bytes make a length of 48 + 8 = 56; the padding must be present too.
  if (bytes.size() < *length) return std::nullopt;
  const uint8_t* data = in + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES;
  entry.data.assign(data, data + kept);
  // Restores the zero tail the journal left out: 100 data bytes with 5 kept get 95 zeros. A cut
  // entry stays short, because its missing bytes are not all zero.
  if ((entry.sent || entry.answered) && !entry.cut) entry.data.resize(entry.dataBytes, 0);
  return entry;
}

}  // namespace

uint32_t JournalEntry::ModuleId() const {
  return HeaderField(header, 0);
}
uint32_t JournalEntry::Instance() const {
  return HeaderField(header, 4);
}
int32_t JournalEntry::Command() const {
  return static_cast<int32_t>(HeaderField(header, 8));
}
uint32_t JournalEntry::TotalSize() const {
  return HeaderField(header, 12);
}

std::optional<JournalPage> ParseJournal(std::span<const uint8_t> bytes) {
  if (bytes.size() < ADSPSIM_JOURNAL_HEAD_BYTES) return std::nullopt;
  const uint32_t count = Load32(bytes.data());
  JournalPage page;
  page.firstSequence = Load32(bytes.data() + 4);
  page.nextSequence = Load32(bytes.data() + 8);
  page.oldestSequence = Load32(bytes.data() + 12);
  // The order of the sequence numbers is tested first so that the subtraction cannot wrap.
  if (page.oldestSequence > page.nextSequence || page.firstSequence > page.nextSequence ||
      count > page.nextSequence - page.firstSequence)
    return std::nullopt;
  std::size_t at = ADSPSIM_JOURNAL_HEAD_BYTES;
  for (uint32_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    std::optional<JournalEntry> entry = ParseEntry(bytes.subspan(at), &length);
    // Entries must follow each other without a gap: after a first sequence of 45 comes 46.
    if (!entry || entry->sequence != page.firstSequence + i) return std::nullopt;
    page.entries.push_back(std::move(*entry));
    at += length;
  }
  // Leftover bytes mean that the count does not match the answer.
  if (at != bytes.size()) return std::nullopt;
  return page;
}

}  // namespace adspsim
