#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

namespace orvasonic {

// Finds the entry of a constant table by its identifier with one load instead of a search: a dense
// index, built at compile time, holds each identifier's position in the table. Table is sorted by
// IdMember (a pointer to the entries' identifier), so that its last identifier bounds the index.
template <const auto& Table, auto IdMember>
class DenseIndex {
 public:
  using Entry = std::remove_cvref_t<decltype(Table[0])>;

  // The entry whose identifier is id, or null when the table has none.
  static constexpr const Entry* Find(uint32_t id) {
    if (id >= kBound || kPositions[id] == kNoEntry) return nullptr;
    return &Table[kPositions[id]];
  }

 private:
  static constexpr uint8_t kNoEntry = 0xFF;
  static constexpr uint32_t kBound = std::end(Table)[-1].*IdMember + 1;

  static_assert(std::size(Table) < kNoEntry);
  static_assert(std::is_sorted(std::begin(Table), std::end(Table),
                               [](const Entry& a, const Entry& b) {
                                 return a.*IdMember < b.*IdMember;
                               }));

  static constexpr std::array<uint8_t, kBound> MakePositions() {
    std::array<uint8_t, kBound> positions{};
    positions.fill(kNoEntry);
    for (std::size_t i = 0; i < std::size(Table); ++i) {
      positions[Table[i].*IdMember] = static_cast<uint8_t>(i);
    }
    return positions;
  }
  static const std::array<uint8_t, kBound> kPositions;
};

template <const auto& Table, auto IdMember>
constexpr std::array<uint8_t, DenseIndex<Table, IdMember>::kBound>
    DenseIndex<Table, IdMember>::kPositions = DenseIndex<Table, IdMember>::MakePositions();

}  // namespace orvasonic
