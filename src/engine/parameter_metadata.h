// What each parameter of the engine is: its kind and unit, the limits the engine applies to it, its
// value after initialisation at 48000 Hz, the block it produces and the Coefs words it writes.
//
// One table for every identifier that SetParameter handles (the single identifiers and the 200
// band parameters), sorted by identifier. The engine's own limits are read from here (equaliser,
// level, bass and crossover units), so the table and the clamping cannot drift apart; the dispatch
// and the block packer check at compile time that they cover the same identifiers and blocks.
// Names are not part of the engine: tools join them from the parameter name table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>

#include "engine/equaliser.h"
#include "engine/parameter_ids.h"
#include "engine/state_blocks.h"

namespace orvasonic {

enum class ParameterKind : uint8_t {
  kFlag,       // off / on, see ValueConversion for which numbers mean on
  kSelector,   // one of the listed choices
  kFrequency,  // Hz
  kGain,       // dB
  kQ,          // quality factor of an equaliser band
  kPercent,    // %
  kNumber,     // a plain number without a unit
};

// The unit a value of this kind is given in; empty for flags, selectors, Q and plain numbers.
constexpr const char* UnitOf(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::kFrequency:
      return "Hz";
    case ParameterKind::kGain:
      return "dB";
    case ParameterKind::kPercent:
      return "%";
    default:
      return "";
  }
}

// How the engine turns the double into what it keeps.
enum class ValueConversion : uint8_t {
  kAsGiven,    // the double itself (limited where the limits say)
  kTruncated,  // truncated toward zero to a 32-bit integer: 0.9 is 0, -1.5 is -1
  kNonZero,    // 1 when the value is not exactly 0 (NaN included), else 0
  kIsZero,     // kept inverted: 1 when the value is exactly 0 (-0.0 included), else 0
};

// One side of a parameter's range: absent, a fixed value, or a fraction of the sample rate.
struct Bound {
  bool present = false;
  bool perFs = false;
  double value = 0.0;  // the bound, or its ratio to fs when perFs

  static constexpr Bound None() { return {}; }
  static constexpr Bound Fixed(double v) { return {true, false, v}; }
  static constexpr Bound FractionOfFs(double ratio) { return {true, true, ratio}; }
  // The bound at sample rate fs; the product is formed exactly as the designs form it.
  constexpr double Resolve(double fs) const { return perFs ? value * fs : value; }
};

// The range the engine limits a value to. A value past a bound gives the same words as the bound.
struct ValueLimits {
  Bound lower;
  Bound upper;

  constexpr bool Any() const { return lower.present || upper.present; }
  // The value limited to the range; a value not above the lower bound, NaN included, gives the
  // lower bound. Designs whose NaN rule differs read the bounds and keep their own rule.
  constexpr double Apply(double v, double fs) const {
    if (lower.present && !(v > lower.Resolve(fs))) return lower.Resolve(fs);
    if (upper.present && !(v < upper.Resolve(fs))) return upper.Resolve(fs);
    return v;
  }
};

inline constexpr ValueLimits kNoLimits{};

// A named value of a selector.
struct Choice {
  int32_t value;
  const char* name;
};

// A run of Coefs words (indices into the whole block, 0 ... 660).
struct WordSpan {
  uint16_t first;
  uint16_t count;
};

inline constexpr int kMaxWordSpans = 4;

// A set of Coefs words, as a few runs.
struct CoefsWords {
  std::array<WordSpan, kMaxWordSpans> spans{};
  int spanCount = 0;

  constexpr bool Contains(int word) const {
    for (int i = 0; i < spanCount; ++i) {
      if (word >= spans[i].first && word < spans[i].first + spans[i].count) return true;
    }
    return false;
  }
  constexpr int WordCount() const {
    int n = 0;
    for (int i = 0; i < spanCount; ++i) n += spans[i].count;
    return n;
  }
};

// Runs of words of one section record: each {first, last} pair is numbered as the record numbers
// its words, base the record's first Coefs word (coefs_base).
struct SectionWords {
  int base;
  std::initializer_list<std::array<int, 2>> runs;
};

constexpr CoefsWords Words(std::initializer_list<SectionWords> sections) {
  CoefsWords words;
  for (const SectionWords& section : sections) {
    for (const std::array<int, 2>& run : section.runs) {
      words.spans[words.spanCount++] = {static_cast<uint16_t>(section.base + run[0]),
                                        static_cast<uint16_t>(run[1] - run[0] + 1)};
    }
  }
  return words;
}

inline constexpr uint32_t kNoBlockId = 0xFFFFFFFFu;

struct ParameterInfo {
  uint32_t id;
  ParameterKind kind;
  ValueConversion conversion;
  ValueLimits limits;
  double initial;     // the value that describes the state after initialisation at 48000 Hz
  uint32_t blockId;   // the block CreateBinaryCoefficientsArray builds for it, or kNoBlockId
  CoefsWords writes;  // every Coefs word a change of it may write
  // Words among `writes` that take the value as given, past the limits, and that initialisation
  // does not leave at the initial value.
  CoefsWords unlimited;
  std::span<const Choice> choices;  // the named values of a selector
  const char* note;                 // what the kind and the limits do not say, or ""
};

// --- The single identifiers ---------------------------------------------------------------------

inline constexpr Choice kSpanChoices[] = {
    {0, "narrow (10 degrees)"}, {1, "middle (15 degrees)"}, {2, "wide (20 degrees)"}};
inline constexpr Choice kCurveChoices[] = {{0, "flat"}, {1, "default"}, {2, "K-weighting"}};
inline constexpr Choice kBandTypeChoices[] = {
    {0, "peaking"}, {1, "low shelf"}, {2, "high shelf"}, {3, "low-pass"}, {4, "high-pass"}};

// Limits of the high-pass and bass frequencies, the range the two parameters are defined on.
inline constexpr ValueLimits kSplitFrequencyLimits{Bound::Fixed(20.0), Bound::Fixed(650.0)};

namespace parameter_metadata_detail {

using K = ParameterKind;
using V = ValueConversion;
namespace b = coefs_base;

// A widener change redesigns the words its input reaches (the span all of words 1 ... 19 and
// 22 ... 25, the strength the shelving sections and gains, the low-frequency offset the corners)
// and merges the corners into the crossover's words 5 ... 7 and 11 ... 13.
constexpr CoefsWords WidenerWrites(std::initializer_list<std::array<int, 2>> widenerRuns) {
  return Words({{b::kWidener, widenerRuns}, {b::kCrossover, {{5, 7}, {11, 13}}}});
}
// The leveller and gain words that the volume gain, target and range recompute.
inline constexpr CoefsWords kLevellerWrites = Words({{b::kLevel, {{6, 9}, {14, 16}}}});

constexpr ParameterInfo Single(uint32_t id, K kind, V conversion, ValueLimits limits,
                               double initial, CoefsWords writes, const char* note = "",
                               std::span<const Choice> choices = {}) {
  return {id, kind, conversion, limits, initial, id, writes, {}, choices, note};
}

constexpr ParameterInfo Flag(uint32_t id, V conversion, double initial, CoefsWords writes,
                             const char* note = "") {
  return Single(id, K::kFlag, conversion, kNoLimits, initial, writes, note);
}

// The volume and leveller parameters share the level section's block, named after the gain.
constexpr ParameterInfo InLevelBlock(ParameterInfo info) {
  info.blockId = param::kVolumeGain;
  return info;
}

constexpr ParameterInfo BassFrequency() {
  ParameterInfo info =
      Single(param::kBassFrequency, K::kFrequency, V::kAsGiven, kSplitFrequencyLimits, 350.0,
             Words({{b::kCrossover, {{8, 10}}}, {b::kBass, {{1, 6}}}}),
             "also sets the crossover's bass split, which no block carries; the split takes "
             "the value unlimited and starts at 80 Hz");
  info.unlimited = Words({{b::kCrossover, {{8, 10}}}});
  return info;
}

constexpr ParameterInfo DiscreteEqMode() {
  ParameterInfo info =
      Flag(param::kDiscreteEqMode, V::kTruncated, 0.0, {},
           "only kept, sends no block: while on, EQ1's right-channel band parameters act on the "
           "right channel alone; switching redesigns nothing");
  info.blockId = kNoBlockId;
  return info;
}

// Sorted by identifier, like the dispatch's handlers (checked there).
inline constexpr ParameterInfo kSingleParameters[] = {
    Flag(param::kBypassAll, V::kNonZero, 0.0,
         Words({{b::kEngine, {{0, 0}}}, {b::kChainGain, {{0, 0}}}}), "bypasses the whole chain"),
    Flag(param::kMute, V::kNonZero, 0.0, Words({{b::kEngine, {{1, 1}}}})),
    Single(param::kBalance, K::kNumber, V::kAsGiven, {Bound::Fixed(-100.0), Bound::Fixed(100.0)},
           0.0, Words({{b::kLevel, {{48, 48}, {50, 50}}}}),
           "positive values lower the first channel, negative values the second"),
    Single(param::kBassEffect, K::kPercent, V::kAsGiven, {Bound::Fixed(0.0), Bound::Fixed(100.0)},
           100.0, Words({{b::kBass, {{7, 8}, {12, 12}}}}), "kept as 0 ... 127 steps"),
    BassFrequency(),
    Flag(param::kBassActive, V::kTruncated, 0.0, Words({{b::kBass, {{0, 0}}}})),
    Single(param::kTrebleEffect, K::kPercent, V::kAsGiven, kNoLimits, 83.30000305175781,
           Words({{b::kTreble, {{5, 5}}}}),
           "100 % cuts 12 dB; values below 0 saturate at full scale"),
    Single(param::kTrebleFrequency, K::kFrequency, V::kAsGiven, kNoLimits, 4500.0,
           Words({{b::kTreble, {{9, 9}}}}), "not kept: only its all-pass word is"),
    Flag(param::kTrebleActive, V::kTruncated, 0.0, Words({{b::kTreble, {{0, 0}}}})),
    Single(param::kWidenerEffect, K::kPercent, V::kAsGiven, kNoLimits, 67.0,
           WidenerWrites({{7, 19}, {24, 25}}),
           "kept divided by 100; the cross gain stops growing at 66.7 %, the strength word "
           "saturates at 100 %"),
    Single(param::kWidenerSpan, K::kSelector, V::kAsGiven, kNoLimits, 1.0,
           WidenerWrites({{1, 19}, {22, 25}}),
           "only exactly 0 and exactly 2 select narrow and wide; every other value acts as 1",
           kSpanChoices),
    Single(param::kWidenerLowFrequency, K::kNumber, V::kAsGiven, kNoLimits, 0.0,
           WidenerWrites({{1, 6}}),
           "an offset that lowers the low corner as it rises; values at or below -9.5 act as 0; "
           "the corner stays within 100 ... 1000 Hz"),
    Flag(param::kWidenerActive, V::kTruncated, 0.0, WidenerWrites({{0, 0}})),
    Single(param::kVolumeGain, K::kGain, V::kAsGiven, kNoLimits, 0.0, kLevellerWrites),
    InLevelBlock(Single(param::kVolumeDynamic, K::kGain, V::kAsGiven, kNoLimits, -80.0,
                        Words({{b::kLevel, {{10, 11}}}}), "kept as minus its magnitude")),
    InLevelBlock(Single(param::kVolumeLowLevelGain, K::kGain, V::kAsGiven, kNoLimits, 0.0,
                        Words({{b::kLevel, {{6, 11}}}}))),
    InLevelBlock(Single(param::kVolumeGate, K::kGain, V::kAsGiven,
                        {Bound::Fixed(-96.0), Bound::None()}, -96.0, Words({{b::kLevel, {{2, 2}}}}),
                        "kept as given; the gate word treats lower values as the limit")),
    InLevelBlock(Flag(param::kVolumeHardKnee, V::kIsZero, 1.0, Words({{b::kLevel, {{6, 9}}}}),
                      "0 selects the soft knee")),
    InLevelBlock(Flag(param::kVolumeActive, V::kTruncated, 0.0,
                      Words({{b::kLevel, {{0, 0}, {2, 2}, {6, 11}, {14, 16}}}}))),
    Flag(param::kEq1Active, V::kTruncated, 0.0, Words({{b::kEq[0], {{0, 0}}}})),
    Single(param::kOutputTrim, K::kGain, V::kAsGiven, {Bound::None(), Bound::Fixed(-0.2)}, -0.2,
           Words({{b::kLevel, {{52, 52}}}})),
    Flag(param::kHighPassActive, V::kTruncated, 0.0, Words({{b::kCrossover, {{0, 0}}}})),
    Single(param::kHighPassFrequency, K::kFrequency, V::kAsGiven, kSplitFrequencyLimits, 80.0,
           Words({{b::kCrossover, {{1, 3}}}})),
    Single(param::kInputTrim, K::kGain, V::kAsGiven, kNoLimits, 0.0,
           Words({{b::kEngine, {{2, 2}}}}), "0 dB and above give full scale"),
    Flag(param::kOriginalBass, V::kTruncated, 0.0, Words({{b::kBass, {{13, 13}}}})),
    Flag(param::kEq2Active, V::kTruncated, 0.0, Words({{b::kEq[1], {{0, 0}}}})),
    Flag(param::kEq3Active, V::kTruncated, 0.0, Words({{b::kEq[2], {{0, 0}}}})),
    Flag(param::kCentreActive, V::kIsZero, 0.0, Words({{b::kCentre, {{0, 0}}}}),
         "kept inverted: 0 bypasses the centre section"),
    Single(param::kCentreGain, K::kPercent, V::kAsGiven, kNoLimits, 50.0,
           Words({{b::kCentre, {{1, 1}}}})),
    Single(param::kSideGain, K::kPercent, V::kAsGiven, kNoLimits, 50.0,
           Words({{b::kCentre, {{2, 2}}}})),
    InLevelBlock(Flag(param::kLevellerActive, V::kTruncated, 1.0,
                      Words({{b::kLevel, {{1, 2}, {6, 11}, {14, 16}}}}))),
    InLevelBlock(Single(param::kLevellerTarget, K::kGain, V::kAsGiven, kNoLimits, 0.0,
                        kLevellerWrites, "kept 6 dB below the value")),
    InLevelBlock(
        Single(param::kLevellerRange, K::kGain, V::kAsGiven, kNoLimits, 0.0, kLevellerWrites)),
    Single(param::kLevellerCurve, K::kSelector, V::kTruncated, kNoLimits, 1.0,
           Words({{b::kLevel, {{22, 26}, {28, 32}}}}), "other values are kept and change no word",
           kCurveChoices),
    DiscreteEqMode(),
};

// --- The band parameters ------------------------------------------------------------------------

// One row per band field, in field order (TYPE, FREQ, GAIN, Q, ACTIVE).
struct BandFieldInfo {
  ParameterKind kind;
  ValueConversion conversion;
  ValueLimits limits;
  double initial;
  std::span<const Choice> choices;
  const char* note;
};

inline constexpr BandFieldInfo kBandFields[kFieldsPerBand] = {
    {K::kSelector, V::kTruncated, kNoLimits, 0.0, kBandTypeChoices,
     "other values pass the signal unchanged"},
    {K::kFrequency,
     V::kAsGiven,
     {Bound::Fixed(16.0), Bound::FractionOfFs(0.49)},
     kBandInitialFrequency,
     {},
     ""},
    {K::kGain,
     V::kAsGiven,
     {Bound::Fixed(-18.0), Bound::Fixed(18.0)},
     0.0,
     {},
     "0 dB makes a peaking band pass the signal unchanged"},
    {K::kQ,
     V::kAsGiven,
     {Bound::Fixed(0.4), Bound::Fixed(6.0)},
     kBandInitialQ,
     {},
     "not used by the low-pass and high-pass types"},
    {K::kFlag, V::kTruncated, kNoLimits, 0.0, {}, "an inactive band passes the signal unchanged"},
};

constexpr ParameterInfo BandInfo(uint32_t id, const BandParameter& band) {
  const BandFieldInfo& field = kBandFields[band.field];
  const int base = coefs_base::kEq[band.equaliser];
  const int k = band.band;
  // Both channels' interleaved words, the band's last design and the two shift sums.
  const CoefsWords writes = Words({{base,
                                    {{kEqLeftShiftSumWord, kEqRightShiftSumWord},
                                     {EqLastDesignWord(k), EqLastDesignWord(k) + 5},
                                     {EqInterleavedWord(k), EqBandShiftWord(k)}}}});
  const char* note = band.right ? "acts only while RNDR_DISCRETE_EQ_MODE is on" : field.note;
  return {id,     field.kind, field.conversion, field.limits, field.initial, band.blockId,
          writes, {},         field.choices,    note};
}

inline constexpr std::size_t kBandParameterCount =
    std::size(kBandFamilies) * kBandsPerEqualiser * kFieldsPerBand;
inline constexpr std::size_t kParameterCount = std::size(kSingleParameters) + kBandParameterCount;

constexpr std::array<ParameterInfo, kParameterCount> BuildTable() {
  std::array<ParameterInfo, kParameterCount> table{};
  std::size_t n = 0;
  for (const ParameterInfo& info : kSingleParameters) table[n++] = info;
  for (const BandFamily& family : kBandFamilies) {
    for (int k = 0; k < kBandsPerEqualiser; ++k) {
      for (int f = 0; f < kFieldsPerBand; ++f) {
        const uint32_t id = family.base + static_cast<uint32_t>(kBandIdStride * k + f);
        table[n++] = BandInfo(id, *DecodeBandParameter(id));
      }
    }
  }
  std::sort(table.begin(), table.end(),
            [](const ParameterInfo& a, const ParameterInfo& c) { return a.id < c.id; });
  return table;
}

}  // namespace parameter_metadata_detail

// Every parameter the engine handles, sorted by identifier.
inline constexpr std::array<ParameterInfo, parameter_metadata_detail::kParameterCount>
    kParameterTable = parameter_metadata_detail::BuildTable();

// The position of id in kParameterTable, or kParameterTable.size() for an identifier the engine
// does not handle. Positions rather than pointers, so that the search stays a constant expression
// also where the compiler checks every pointer comparison (the undefined-behaviour sanitizer).
constexpr size_t ParameterIndex(uint32_t id) {
  size_t low = 0;
  size_t high = kParameterTable.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (kParameterTable[middle].id < id) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low < kParameterTable.size() && kParameterTable[low].id == id ? low
                                                                       : kParameterTable.size();
}

// The entry of id, or null for an identifier the engine does not handle.
constexpr const ParameterInfo* FindParameterInfo(uint32_t id) {
  const size_t index = ParameterIndex(id);
  return index < kParameterTable.size() ? &kParameterTable[index] : nullptr;
}

// The limits the engine applies to a handled identifier (none for any other). Read by the section
// designs, so that a change of the table changes the clamping.
constexpr ValueLimits LimitsOf(uint32_t id) {
  const size_t index = ParameterIndex(id);
  return index < kParameterTable.size() ? kParameterTable[index].limits : kNoLimits;
}

// The limits of an equaliser band field (BandField order).
constexpr ValueLimits BandFieldLimits(int field) {
  return parameter_metadata_detail::kBandFields[field].limits;
}

// True when Table (entries with an `id`) lists the single identifiers of the metadata, in its
// order: the tables of the dispatch and the read-back check themselves with it.
template <const auto& Table>
constexpr bool ListsTheSingleParameters() {
  const auto& singles = parameter_metadata_detail::kSingleParameters;
  if (std::size(Table) != std::size(singles)) return false;
  for (std::size_t i = 0; i < std::size(Table); ++i) {
    if (Table[i].id != singles[i].id) return false;
  }
  return true;
}

constexpr bool EveryIdentifierHasOneEntry() {
  for (size_t i = 1; i < kParameterTable.size(); ++i) {
    if (kParameterTable[i - 1].id == kParameterTable[i].id) return false;
  }
  return true;
}
static_assert(EveryIdentifierHasOneEntry());
static_assert(kParameterTable.size() == 235);
static_assert(kParameterTable[ParameterIndex(92)].limits.upper.value == 18.0);  // RNDR_BAND6_GAIN
static_assert(kParameterTable[ParameterIndex(174)].blockId == kNoBlockId &&
              ParameterIndex(0) == kParameterTable.size());

}  // namespace orvasonic
