// The driver host's portable parts: the request journal and its reader, the completion statuses
// and the checks of the control records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "adspsim/driver/adspsim_driver_protocol.h"
#include "adspsim/driver/adspsim_driver_status.h"
#include "adspsim/driver/adspsim_journal.h"
#include "adspsim/driver/journal_reader.h"

namespace {

using ::testing::ElementsAre;

// Builds a request header of four little-endian uint32 fields: module, instance (fixed at 1),
// command and total size. The total counts the header itself, so 6 data bytes give 22.
std::vector<uint8_t> Header(uint32_t module, int32_t command, uint32_t dataBytes) {
  std::vector<uint8_t> header(ADSPSIM_HEADER_BYTES);
  const uint32_t fields[] = {module, 1, static_cast<uint32_t>(command),
                             dataBytes + ADSPSIM_HEADER_BYTES};
  // Byte i comes from field i / 4, shifted down by 8 * (i % 4) bits. Byte 8 is therefore the low
  // byte of the command and byte 13 the second byte of the total size.
  for (std::size_t i = 0; i < 16; ++i)
    header[i] = static_cast<uint8_t>(fields[i / 4] >> (8 * (i % 4)));
  return header;
}

// Writes entries with the C journal and reads them back through the C++ parser, so a layout change
// made on one side alone shows up as a failed test.
class JournalTest : public ::testing::Test {
 protected:
  // make_unique leaves next_sequence at 0, while sequence numbers start at 1; the clear has to
  // come before the first record or read.
  JournalTest() { adspsim_journal_clear(m_pJournal.get()); }

  // The header names module 5, command 14 whatever the ioctl is. The journal stores header bytes
  // without interpreting them, so only the ioctl and the status decide what happens to the data.
  void Record(uint32_t ioctl, const std::vector<uint8_t>& data, uint32_t status = 0,
              uint32_t interfaceIndex = 0) {
    const std::vector<uint8_t> header = Header(5, 14, static_cast<uint32_t>(data.size()));
    adspsim_journal_record(m_pJournal.get(), interfaceIndex, ioctl, header.data(), header.size(),
                           data.data(), data.size(), status);
  }

  // Gives nullopt both when the writer had no room for the page head and when the parser refused
  // the bytes. An empty journal still gives a page, one without entries.
  std::optional<adspsim::JournalPage> Read(uint32_t first, std::size_t capacity = 1u << 22) {
    std::vector<uint8_t> out(capacity);
    const std::size_t written =
        adspsim_journal_read(m_pJournal.get(), first, out.data(), out.size());
    if (written == 0) return std::nullopt;
    // The parser refuses trailing bytes, so the unused rest of the buffer has to go first.
    out.resize(written);
    return adspsim::ParseJournal(out);
  }

  std::unique_ptr<adspsim_journal> m_pJournal = std::make_unique<adspsim_journal>();
};

// The last nonzero byte is at index 28, so the journal keeps 29 bytes and pads them to 32 in the
// answer. The reader fills the data up to its recorded length with zeros, which makes it equal to
// the full record again.
TEST_F(JournalTest, ASentRecordComesBackWholeWithItsZeroTail) {
  std::vector<uint8_t> record(ADSPSIM_MAX_DATA_BYTES, 0);
  record[4] = 2;
  record[8] = 1;
  record[13] = 12;
  record[28] = 0x7F;
  Record(ADSPSIM_IOCTL_COMMAND, record, 0, 1);
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->entries.size(), 1u);
  const adspsim::JournalEntry& entry = page->entries[0];
  EXPECT_EQ(entry.sequence, 1u);
  EXPECT_EQ(entry.interfaceIndex, 1u);
  EXPECT_EQ(entry.ioctlCode, ADSPSIM_IOCTL_COMMAND);
  EXPECT_TRUE(entry.sent);
  // A command's data counts as sent even when its status is success; the answered flag belongs to
  // other codes.
  EXPECT_FALSE(entry.answered);
  EXPECT_FALSE(entry.cut);
  EXPECT_EQ(entry.data, record);
  EXPECT_EQ(entry.ModuleId(), 5u);
  EXPECT_EQ(entry.Instance(), 1u);
  EXPECT_EQ(entry.Command(), 14);
  EXPECT_EQ(entry.TotalSize(), ADSPSIM_MAX_DATA_BYTES + 16);
  EXPECT_EQ(page->nextSequence, 2u);
}

// As the daemon's log: a query's data is its answer, and only when it succeeded.
TEST_F(JournalTest, AQueryKeepsItsAnswerOnlyWhenItSucceeded) {
  // Only the first three bytes are stored, since the rest are zero; the reader must still return
  // all six.
  Record(ADSPSIM_IOCTL_QUERY, {1, 0, 2, 0, 0, 0});
  Record(ADSPSIM_IOCTL_QUERY, {9, 9, 9, 9, 9, 9}, ADSPSIM_STATUS_INVALID_PARAMETER);
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->entries.size(), 2u);
  EXPECT_TRUE(page->entries[0].answered);
  EXPECT_THAT(page->entries[0].data, ElementsAre(1, 0, 2, 0, 0, 0));
  EXPECT_FALSE(page->entries[1].answered);
  EXPECT_TRUE(page->entries[1].data.empty());
  EXPECT_EQ(page->entries[1].status, ADSPSIM_STATUS_INVALID_PARAMETER);
  // The length the request came with is recorded even though none of its bytes are.
  EXPECT_EQ(page->entries[1].dataBytes, 6u);
}

// Nonzero first and last bytes make the used length the whole record, which is more than an entry
// keeps. The reader then returns just the kept bytes and adds no zeros, because the lost part was
// not all zero.
TEST_F(JournalTest, NonzeroBytesPastTheKeptOnesMarkTheEntryCut) {
  std::vector<uint8_t> record(ADSPSIM_MAX_DATA_BYTES, 0);
  record[0] = 1;
  record.back() = 1;
  Record(ADSPSIM_IOCTL_COMMAND, record);
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  const adspsim::JournalEntry& entry = page->entries.at(0);
  EXPECT_TRUE(entry.cut);
  ASSERT_EQ(entry.data.size(), ADSPSIM_JOURNAL_KEPT_BYTES);
  EXPECT_EQ(entry.data[0], 1);
}

// The entry stores the length that arrived, 3 or 0, beside a zero-filled header field, so the
// reader can tell missing bytes from zero ones.
TEST_F(JournalTest, AShortOrMissingHeaderIsKeptAsItArrived) {
  const uint8_t header[3] = {5, 0, 0};
  const uint8_t data[6] = {};
  adspsim_journal_record(m_pJournal.get(), 0, ADSPSIM_IOCTL_QUERY, header, sizeof header, data,
                         sizeof data, ADSPSIM_STATUS_INVALID_PARAMETER);
  adspsim_journal_record(m_pJournal.get(), 0, ADSPSIM_IOCTL_QUERY, nullptr, 0, nullptr, 0,
                         ADSPSIM_STATUS_INVALID_PARAMETER);
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  ASSERT_EQ(page->entries.size(), 2u);
  EXPECT_THAT(page->entries[0].header, ElementsAre(5, 0, 0));
  EXPECT_EQ(page->entries[0].ModuleId(), 0u);  // no whole field
  EXPECT_TRUE(page->entries[1].header.empty());
}

TEST_F(JournalTest, TheRingKeepsTheNewestEntries) {
  // Entry i gets sequence i + 1. The ten oldest are overwritten, which leaves sequence 11, whose
  // first data byte is 10, at the front.
  for (uint32_t i = 0; i < ADSPSIM_JOURNAL_ENTRIES + 10; ++i)
    Record(ADSPSIM_IOCTL_QUERY, {static_cast<uint8_t>(i), 1, 2, 3, 4, 5});
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->oldestSequence, 11u);
  EXPECT_EQ(page->firstSequence, 11u);  // asked for 1: the reader sees what it missed
  ASSERT_EQ(page->entries.size(), ADSPSIM_JOURNAL_ENTRIES);
  EXPECT_EQ(page->entries.front().data[0], 10);
  EXPECT_EQ(page->entries.back().sequence, ADSPSIM_JOURNAL_ENTRIES + 10);

  const auto later = Read(ADSPSIM_JOURNAL_ENTRIES + 10);
  ASSERT_TRUE(later.has_value());
  ASSERT_EQ(later->entries.size(), 1u);
  // A start past the end is no failure: the page is valid but empty, and its first sequence is
  // pulled back to the next one to be recorded.
  const auto beyond = Read(ADSPSIM_JOURNAL_ENTRIES + 50);
  ASSERT_TRUE(beyond.has_value());
  EXPECT_TRUE(beyond->entries.empty());
  EXPECT_EQ(beyond->firstSequence, ADSPSIM_JOURNAL_ENTRIES + 11);
}

TEST_F(JournalTest, AReadHoldsWholeEntriesOnly) {
  std::vector<uint8_t> record(ADSPSIM_MAX_DATA_BYTES, 0);
  record[100] = 1;  // 101 kept bytes, padded to 104
  Record(ADSPSIM_IOCTL_COMMAND, record);
  Record(ADSPSIM_IOCTL_COMMAND, record);
  const std::size_t one = ADSPSIM_JOURNAL_HEAD_BYTES + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + 104;
  // One byte less than two entries need. The second entry is left out whole, although its head and
  // 103 of its 104 data bytes would fit.
  const auto page = Read(1, one + ADSPSIM_JOURNAL_ENTRY_HEAD_BYTES + 103);
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->entries.size(), 1u);
  // This is the journal's next sequence, not the place to read on from. A caller that got a
  // partial page continues after its last entry, here at 2.
  EXPECT_EQ(page->nextSequence, 3u);
  std::vector<uint8_t> tiny(ADSPSIM_JOURNAL_HEAD_BYTES - 1);
  EXPECT_EQ(adspsim_journal_read(m_pJournal.get(), 1, tiny.data(), tiny.size()), 0u);
}

// Clearing resets only the counter and leaves the old entry in its slot, so this also checks that
// a read never reaches slots beyond the counter.
TEST_F(JournalTest, ClearStartsTheSequenceAgain) {
  Record(ADSPSIM_IOCTL_QUERY, {1, 2, 3, 4, 5, 6});
  adspsim_journal_clear(m_pJournal.get());
  const auto page = Read(1);
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(page->entries.empty());
  EXPECT_EQ(page->nextSequence, 1u);
}

TEST(JournalReaderTest, RefusesBytesThatAreNoAnswer) {
  auto journal = std::make_unique<adspsim_journal>();
  adspsim_journal_clear(journal.get());
  const std::vector<uint8_t> header = Header(5, 10, 6);
  const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  adspsim_journal_record(journal.get(), 0, ADSPSIM_IOCTL_QUERY, header.data(), header.size(), data,
                         sizeof data, 0);
  std::vector<uint8_t> good(4096);
  good.resize(adspsim_journal_read(journal.get(), 1, good.data(), good.size()));
  // The untouched answer must parse, or the refusals below would prove nothing.
  ASSERT_TRUE(adspsim::ParseJournal(good).has_value());

  // Changes one byte in a fresh copy, so each refusal has a single cause.
  const auto corrupt = [&](std::size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[offset] = value;
    return adspsim::ParseJournal(bytes);
  };
  // The 6 data bytes are padded to 8, so the byte dropped here is padding; the reader insists on
  // that too.
  EXPECT_FALSE(adspsim::ParseJournal(std::span(good).first(good.size() - 1)).has_value());
  EXPECT_FALSE(adspsim::ParseJournal(std::span(good).first(10)).has_value());
  // Claims two entries where the bytes of one follow.
  EXPECT_FALSE(corrupt(0, 2).has_value());                                   // count
  // The page says its first sequence is 1, so an entry numbered 7 breaks the run.
  EXPECT_FALSE(corrupt(ADSPSIM_JOURNAL_HEAD_BYTES, 7).has_value());          // sequence
  EXPECT_FALSE(corrupt(ADSPSIM_JOURNAL_HEAD_BYTES + 40, 0x80).has_value());  // flags
  // Offset 45 is the second byte of the kept length, which turns 6 into 0x4006, or 16390, far more
  // than the answer holds.
  EXPECT_FALSE(corrupt(ADSPSIM_JOURNAL_HEAD_BYTES + 45, 0x40).has_value());  // kept bytes
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(adspsim::ParseJournal(longer).has_value());
}

// The client sees the Win32 error the model answered: the system's own status where there is
// one, the FACILITY_NTWIN32 form for the rest.
TEST(DriverStatusTest, EveryWin32ErrorHasAStatusThatMapsBack) {
  // Zero and the next six rows have a status of their own. Errors 5, 1117 and 0xFFFF take the
  // combined form: 1117 is 0x45D, hence 0xC007045D. The last row is one past 16 bits and falls
  // back to the general failure.
  const struct {
    uint32_t error;
    uint32_t ntstatus;
  } cases[] = {
      {0, 0x00000000u},    {1, 0xC0000010u},      {31, 0xC0000001u},      {50, 0xC00000BBu},
      {87, 0xC000000Du},   {122, 0xC0000023u},    {1617, 0xC00002B6u},    {5, 0xC0070005u},
      {1117, 0xC007045Du}, {0xFFFF, 0xC007FFFFu}, {0x10000, 0xC0000001u},
  };
  for (const auto& c : cases) EXPECT_EQ(adspsim_ntstatus_of(c.error), c.ntstatus) << c.error;
}

TEST(DriverOptionsTest, TheDefaultsAreTheDaemonsAndValid) {
  const adspsim_driver_options options = adspsim_driver_default_options();
  EXPECT_TRUE(adspsim_driver_options_valid(&options));
  EXPECT_EQ(options.interfaces.count, 1u);
  EXPECT_EQ(options.interfaces.broken_first, 0u);
  EXPECT_EQ(options.start_disabled, 0u);
  EXPECT_EQ(options.completion, ADSPSIM_COMPLETE_AT_ONCE);
}

TEST(DriverOptionsTest, OptionsOutsideTheirBoundsAreRefused) {
  // Each case changes the valid defaults in one respect, so a refusal can be traced to that
  // change. The bounds are tested on both sides: the largest accepted value and the first one
  // refused.
  const struct {
    const char* what;
    void (*change)(adspsim_driver_options&);
    bool valid;
  } cases[] = {
      {"no interface", [](adspsim_driver_options& o) { o.interfaces.count = 0; }, true},
      {"all interfaces",
       [](adspsim_driver_options& o) { o.interfaces.count = ADSPSIM_DRIVER_MAX_INTERFACES; }, true},
      {"too many interfaces",
       [](adspsim_driver_options& o) { o.interfaces.count = ADSPSIM_DRIVER_MAX_INTERFACES + 1; },
       false},
      {"broken first of none",
       [](adspsim_driver_options& o) {
         // The default count is 1, so it has to be zeroed for the broken interface to have nothing
         // to stand on.
         o.interfaces.count = 0;
         o.interfaces.broken_first = 1;
       },
       false},
      {"broken first", [](adspsim_driver_options& o) { o.interfaces.broken_first = 1; }, true},
      {"widest failure", [](adspsim_driver_options& o) { o.fail_status[4] = 0xFFFF; }, true},
      {"failure too wide", [](adspsim_driver_options& o) { o.fail_status[0] = 0x10000; }, false},
      {"longest delay", [](adspsim_driver_options& o) { o.delay_ms = ADSPSIM_DRIVER_MAX_DELAY_MS; },
       true},
      {"delay too long",
       [](adspsim_driver_options& o) { o.delay_ms = ADSPSIM_DRIVER_MAX_DELAY_MS + 1; }, false},
      {"pending", [](adspsim_driver_options& o) { o.completion = ADSPSIM_COMPLETE_PENDING; }, true},
      {"unknown completion", [](adspsim_driver_options& o) { o.completion = 2; }, false},
      {"record of another size", [](adspsim_driver_options& o) { o.record_bytes = 40; }, false},
  };
  for (const auto& c : cases) {
    adspsim_driver_options options = adspsim_driver_default_options();
    c.change(options);
    EXPECT_EQ(adspsim_driver_options_valid(&options) != 0, c.valid) << c.what;
  }
  EXPECT_FALSE(adspsim_driver_options_valid(nullptr));
  EXPECT_FALSE(adspsim_driver_interfaces_valid(nullptr));
}

}  // namespace
