/*
 * Checks the parameter maps against the expected contents of the three sets: counts, first and
 * last entries, sample identifiers, gaps and the overlap between sets. Most tests build a map
 * through BuiltMap and then either walk it from First to the null at its end or look entries up by
 * identifier and name. The expected numbers are written out here rather than derived from the
 * rules that make the names, so a change to those rules shows up as a failure. The remaining tests
 * cover the walk position, repeated building, unknown selectors and case folding.
 */
#include "params/ParamMap.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using halvo::params::kCaptureSet;
using halvo::params::kReducedCaptureSet;
using halvo::params::kRenderSet;
using halvo::params::ParamEntry;

// Each unit is cut to its low byte, which keeps the text intact only for ASCII. The entries'
// narrowName is compared with this result, so the wide and narrow spellings are checked against
// each other.
std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; *text != u'\0'; ++text) narrow.push_back(static_cast<char>(*text));
  return narrow;
}

// CParamMap can be neither copied nor moved, so this wrapper constructs it in place and builds it
// at once. The check in the constructor is an EXPECT because a fatal assertion needs a function
// that returns void.
struct BuiltMap {
  explicit BuiltMap(uint32_t set) : map(set) { EXPECT_TRUE(map.Build()); }
  CParamMap map;
};

// Restarts the walk of the map it is given and leaves it at its end, so a walk the caller had in
// progress is lost. The pointers refer to entries inside the map and must not be used after it is
// gone.
std::vector<const ParamEntry*> Walk(CParamMap& map) {
  std::vector<const ParamEntry*> entries;
  for (const ParamEntry* entry = map.First(); entry != nullptr; entry = map.Next()) {
    entries.push_back(entry);
  }
  return entries;
}

// The first and last entries are those with the lowest and highest identifiers, not the ends of
// the table as it is spelled.
struct SetShape {
  uint32_t set;
  size_t count;
  uint32_t firstId;
  const char* firstName;
  uint32_t lastId;
  const char* lastName;
};

constexpr SetShape kSetShapes[] = {
    {kRenderSet, 711, 0, "RNDR_SYSTEM_TYPE", 2026, "RNDR_NR_EXP_RLS_MAX"},
    {kCaptureSet, 323, 1000, "CPTR_MAIN_ACTIVE", 2150, "CPTR_GENERAL_SOFT_BYPASS"},
    {kReducedCaptureSet, 127, 1000, "CPTR_MAIN_ACTIVE", 1254, "CPTR_EQ_BAND10_ACTIVE"},
};

TEST(ParamMap, EachSetHasItsCountAndEndsAndIsWalkedInAscendingOrder) {
  for (const SetShape& shape : kSetShapes) {
    SCOPED_TRACE(shape.set);
    BuiltMap built(shape.set);
    const std::vector<const ParamEntry*> walked = Walk(built.map);
    // Fatal, because front() and back() below need a walk that is not empty.
    ASSERT_EQ(walked.size(), shape.count);
    EXPECT_EQ(built.map.Size(), shape.count);
    EXPECT_EQ(walked.front()->id, shape.firstId);
    EXPECT_EQ(Narrow(walked.front()->name), shape.firstName);
    EXPECT_EQ(walked.back()->id, shape.lastId);
    EXPECT_EQ(Narrow(walked.back()->name), shape.lastName);
    // Strictly less, so this rules out repeated identifiers as well as a wrong order.
    for (size_t i = 1; i < walked.size(); ++i) EXPECT_LT(walked[i - 1]->id, walked[i]->id);
  }
}

// These entries come after the equaliser bands in the name table, so finding them first shows that
// the walk follows the identifier order and not the table order.
TEST(ParamMap, RenderWalkBeginsWithTheSystemTypeBypassAndMute) {
  BuiltMap built(kRenderSet);
  const ParamEntry* entry = built.map.First();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(Narrow(entry->name), "RNDR_SYSTEM_TYPE");
  entry = built.map.Next();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->id, 1U);
  EXPECT_EQ(Narrow(entry->name), "RNDR_BYPASS_ALL");
  entry = built.map.Next();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->id, 2U);
  EXPECT_EQ(Narrow(entry->name), "RNDR_MUTE");
}

TEST(ParamMap, EveryEntryIsWellFormedAndNamesAreUniqueWithinTheSet) {
  for (const SetShape& shape : kSetShapes) {
    SCOPED_TRACE(shape.set);
    BuiltMap built(shape.set);
    // Every name of the set's table reached the map: none was dropped as a duplicate identifier.
    EXPECT_EQ(halvo::params::NamesOfSet(shape.set).size(), built.map.Size());
    // Made anew for each set, because the reduced capture set repeats names of the capture set and
    // only repeats within one set are errors.
    std::set<std::string> names;
    for (const ParamEntry* entry : Walk(built.map)) {
      const std::string name = Narrow(entry->name);
      EXPECT_EQ(entry->slot, -1);
      EXPECT_EQ(name, entry->narrowName);
      EXPECT_TRUE(names.insert(name).second) << "duplicate " << name;
      EXPECT_EQ(name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
          << name;
      const bool prefixed = shape.set == kRenderSet
                                ? name.starts_with("RNDR_")
                                : name.starts_with("CPTR_") || name.starts_with("CPX_");
      EXPECT_TRUE(prefixed) << name;
    }
  }
}

// One expected pair of identifier and name. The test for absent identifiers uses the same type
// with an empty name, which it does not read.
struct Spot {
  uint32_t set;
  const char* name;
  uint32_t id;
};

// Both ends of every family and the examples of the parameter description, plus single entries
// around the gaps.
constexpr Spot kSpots[] = {
    {kRenderSet, "RNDR_BAND1_TYPE", 40},
    {kRenderSet, "RNDR_BAND1_FREQ", 41},
    {kRenderSet, "RNDR_BAND10_ACTIVE", 134},
    {kRenderSet, "RNDR_PEQ2_BAND1_TYPE", 45},
    {kRenderSet, "RNDR_PEQ2_BAND10_ACTIVE", 139},
    {kRenderSet, "RNDR_BAND1_R_TYPE", 340},
    {kRenderSet, "RNDR_BAND3_R_GAIN", 362},
    {kRenderSet, "RNDR_BAND10_R_ACTIVE", 434},
    {kRenderSet, "RNDR_PEQ3_BAND1_TYPE", 345},
    {kRenderSet, "RNDR_PEQ3_BAND10_ACTIVE", 439},
    {kRenderSet, "RNDR_CENTER_BAND1_TYPE", 440},
    {kRenderSet, "RNDR_CENTER_BAND10_ACTIVE", 534},
    {kRenderSet, "RNDR_LFE_BAND2_GAIN", 552},
    {kRenderSet, "RNDR_LFE_BAND10_ACTIVE", 634},
    {kRenderSet, "RNDR_REAR_BAND5_Q", 683},
    {kRenderSet, "RNDR_SIDES_BAND1_TYPE", 740},
    {kRenderSet, "RNDR_SIDES_BAND10_ACTIVE", 834},
    {kRenderSet, "RNDR_DVBAND0_ONOFF", 181},
    {kRenderSet, "RNDR_DVBAND0_LIMITER_MODE", 195},
    {kRenderSet, "RNDR_DVBAND1_ONOFF", 196},
    {kRenderSet, "RNDR_DVBAND3_COMP_RATIO", 238},
    {kRenderSet, "RNDR_DVBAND7_LIMITER_MODE", 300},
    {kRenderSet, "RNDR_PROCESS_TIME_SECTION_00_ENABLE", 327},
    {kRenderSet, "RNDR_PROCESS_TIME_SECTION_06_ENABLE", 333},
    {kRenderSet, "RNDR_AEQ_ACTIVE", 30},
    {kRenderSet, "RNDR_TRIM_INPUT", 32},
    {kRenderSet, "RNDR_ZEVO_BASS_ORIGINAL_BASS", 37},
    {kRenderSet, "RNDR_IPEQ_2_ACTIVE", 39},
    {kRenderSet, "RNDR_SPEAKER_PROTECTION_CHAIN", 140},
    {kRenderSet, "RNDR_RIRIVIVIV_UGC", 146},
    {kRenderSet, "RNDR_CENTER_ACTIVE", 150},
    {kRenderSet, "RNDR_MULTIBAND_ACTIVE", 180},
    {kRenderSet, "RNDR_EXCITER_ACTIVE", 301},
    {kRenderSet, "RNDR_PROCESS_TIME_P2B_XFADE", 326},
    {kRenderSet, "RNDR_VOLUME_SYSTEM_VOLUME_ENABLE", 334},
    {kRenderSet, "RNDR_ENABLE_FADE_ON_SILENT", 335},
    {kRenderSet, "RNDR_DV_LINK_MODE", 901},
    {kRenderSet, "RNDR_NUMBER_CHANNELS_LFX", 965},
    {kRenderSet, "RNDR_LAB_TOGGLE_FIXED_FLOAT_OUTPUT", 2001},
    {kRenderSet, "RNDR_LAB_DIFF_FIXED_FLOAT_OUTPUT", 2002},
    {kCaptureSet, "CPTR_EQ_BAND1_TYPE", 1160},
    {kCaptureSet, "CPTR_EQ_BAND2_TYPE", 1170},
    {kCaptureSet, "CPTR_EQ_BAND10_ACTIVE", 1254},
    {kCaptureSet, "CPTR_EQ2_BAND1_TYPE", 1165},
    {kCaptureSet, "CPTR_EQ2_BAND10_ACTIVE", 1259},
    {kCaptureSet, "CPTR_AUTOEQ_REFEQ_BAND_00", 1669},
    {kCaptureSet, "CPTR_AUTOEQ_REFEQ_BAND_09", 1678},
    {kCaptureSet, "CPTR_AUTOEQ_REFEQ_BAND_21", 1690},
    {kCaptureSet, "CPTR_AUTOEQ_REFEQ_BAND_CUTOFF_00", 1691},
    {kCaptureSet, "CPTR_AUTOEQ_REFEQ_BAND_CUTOFF_20", 1711},
    {kCaptureSet, "CPTR_BEAMFORMING_LOWTHROUGH", 1062},
    {kCaptureSet, "CPTR_BEAMFORMING_MIC_TYPE", 1064},
    {kCaptureSet, "CPX_DEBABBLE_OFS_ANGLE", 1157},
    {kCaptureSet, "CPTR_DEBABBLE_LOW_THRESH", 1158},
    {kCaptureSet, "CPX_CANCEL_START_UP_FREEZE_DURATION", 1600},
    {kCaptureSet, "CPTR_AUTOEQ_NUM_OF_BANDS", 1668},
    {kCaptureSet, "CPTR_AUTOEQ_CONVERGENCE_TIME", 1712},
    {kCaptureSet, "CPTR_ZEVO_BASS_OUTPUT_LP_RATIO_B", 1811},
    {kCaptureSet, "CPTR_ZEVO_BASS_AMOUNT", 1813},
    {kCaptureSet, "CPTR_ZEVO_BASS_INPUT_HP_RATIO", 1818},
    {kCaptureSet, "CPTR_TOGGLE_FIXED_FLOAT_OUTPUT", 2001},
    {kCaptureSet, "CPTR_DIFF_FIXED_FLOAT_OUTPUT", 2002},
    {kReducedCaptureSet, "CPTR_EQ_BAND1_TYPE", 1160},
    {kReducedCaptureSet, "CPTR_EQ_BAND10_ACTIVE", 1254},
    {kReducedCaptureSet, "CPTR_ATTACH_SYSTEM_VOLUME", 1012},
    {kReducedCaptureSet, "CPTR_BEAMFORMING_SELECT", 1063},
    {kReducedCaptureSet, "CPTR_BEAMFORMING_OOBSDIRECT", 1066},
    {kReducedCaptureSet, "CPTR_EC_MU_SCALING_OLD", 1112},
    {kReducedCaptureSet, "CPTR_DEBABBLE_SAVE_STATE", 1154},
};

TEST(ParamMap, SpotIdentifiersAndNamesAgreeBothWays) {
  // The selector of a set is also its index in this array, so the maps must stand in the order of
  // the selector values.
  BuiltMap maps[] = {BuiltMap(kRenderSet), BuiltMap(kCaptureSet), BuiltMap(kReducedCaptureSet)};
  for (const Spot& spot : kSpots) {
    SCOPED_TRACE(spot.name);
    const CParamMap& map = maps[spot.set].map;
    const ParamEntry* byId = map.FindById(spot.id);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(Narrow(byId->name), spot.name);
    // The lookup by name has to lead back to the same identifier, which would fail if an earlier
    // entry bore the same name.
    const ParamEntry* byName = map.FindByName(std::string_view(spot.name));
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->id, spot.id);
  }
}

TEST(ParamMap, IdentifiersOutsideTheSetsAreAbsent) {
  // The cases are gaps inside a set, such as render 31 between 30 and 32, and identifiers that
  // belong to another set, such as 1063, which the reduced set has and the full capture set lacks.
  const Spot absent[] = {
      {kRenderSet, "", 31},           {kRenderSet, "", 38},    {kRenderSet, "", 147},
      {kRenderSet, "", 148},          {kRenderSet, "", 149},   {kRenderSet, "", 1000},
      {kCaptureSet, "", 1063},        {kCaptureSet, "", 1812}, {kCaptureSet, "", 0},
      {kReducedCaptureSet, "", 1165},  // the second equaliser is not in the reduced set
      {kReducedCaptureSet, "", 1255},
  };
  BuiltMap maps[] = {BuiltMap(kRenderSet), BuiltMap(kCaptureSet), BuiltMap(kReducedCaptureSet)};
  for (const Spot& spot : absent) {
    EXPECT_EQ(maps[spot.set].map.FindById(spot.id), nullptr) << spot.set << " " << spot.id;
  }
}

TEST(ParamMap, RenderAndCaptureShareOnlyTheLabIdentifiersUnderDifferentNames) {
  BuiltMap render(kRenderSet);
  BuiltMap capture(kCaptureSet);
  std::vector<uint32_t> shared;
  // The walk ascends, so the shared identifiers are collected in ascending order and can be
  // compared with a fixed list.
  for (const ParamEntry* entry : Walk(render.map)) {
    if (const ParamEntry* other = capture.map.FindById(entry->id)) {
      shared.push_back(entry->id);
      EXPECT_NE(Narrow(entry->name), Narrow(other->name));
    }
  }
  EXPECT_EQ(shared, (std::vector<uint32_t>{2001, 2002}));
}

TEST(ParamMap, ReducedCaptureIsPartOfCaptureWithTheSameNamesExceptBeamformingSelect) {
  BuiltMap capture(kCaptureSet);
  BuiltMap reduced(kReducedCaptureSet);
  for (const ParamEntry* entry : Walk(reduced.map)) {
    const std::string name = Narrow(entry->name);
    EXPECT_FALSE(name.starts_with("CPTR_EQ2_")) << name;
    EXPECT_LE(entry->id, 1254U) << name;
    const ParamEntry* inCapture = capture.map.FindById(entry->id);
    // The reduced set's own entry has no counterpart to compare with, so the loop goes on after
    // confirming that.
    if (entry->id == 1063) {
      EXPECT_EQ(inCapture, nullptr);
      continue;
    }
    ASSERT_NE(inCapture, nullptr) << name;
    EXPECT_EQ(Narrow(inCapture->name), name);
    // Compares pointers, not text: the reduced table copies the capture entries with their
    // pointers, and spelling the names a second time would fail here.
    EXPECT_EQ(inCapture->name, entry->name) << "the sets share one constant per name";
  }
}

TEST(ParamMap, AnUnknownSelectorGivesAnEmptyTable) {
  // The first value after the three selectors and the largest possible one. BuiltMap also expects
  // Build to succeed here: an unknown selector is an empty table, not an error.
  for (uint32_t set : {3U, 0xFFFFFFFFU}) {
    BuiltMap built(set);
    EXPECT_EQ(built.map.Size(), 0U);
    EXPECT_EQ(built.map.First(), nullptr);
    EXPECT_EQ(built.map.Next(), nullptr);
    EXPECT_EQ(built.map.FindById(0), nullptr);
    EXPECT_EQ(built.map.FindByName("RNDR_MUTE"), nullptr);
  }
}

TEST(ParamMap, AFreshMapIsEmptyAndWalksNothing) {
  // Left without Build on purpose, unlike the maps made through BuiltMap: First and Next have to
  // cope with a vector that holds nothing.
  CParamMap map(kRenderSet);
  EXPECT_EQ(map.Size(), 0U);
  EXPECT_EQ(map.First(), nullptr);
  EXPECT_EQ(map.Next(), nullptr);
}

TEST(ParamMap, TheWalkRestartsAtFirstAndStopsAtTheEnd) {
  BuiltMap built(kReducedCaptureSet);
  EXPECT_EQ(built.map.Next(), nullptr) << "no walk in progress after Build";
  EXPECT_EQ(Walk(built.map).size(), 127U);
  EXPECT_EQ(built.map.Next(), nullptr) << "the walk stays at its end";
  ASSERT_NE(built.map.First(), nullptr);
  // Calling First again goes back to 1000 instead of moving on from the call before.
  EXPECT_EQ(built.map.First()->id, 1000U);
  ASSERT_NE(built.map.Next(), nullptr);
  // The second step after First: the assertion above has already moved the walk from 1000 to 1001.
  EXPECT_EQ(built.map.Next()->id, 1002U);
}

TEST(ParamMap, BuildingTwiceKeepsOneEntryPerIdentifier) {
  BuiltMap built(kCaptureSet);
  // The second call finds the map filled and adds nothing; appending again would give 646 entries.
  EXPECT_TRUE(built.map.Build());
  EXPECT_EQ(built.map.Size(), 323U);
}

TEST(ParamMap, NamesAreFoundIgnoringAsciiCaseOnly) {
  BuiltMap built(kRenderSet);
  // The same name in both widths, so that one case exercises both overloads of FindByName.
  struct Lookup {
    std::string_view narrow;
    std::u16string_view wide;
    bool found;
  };
  // The misses cover a name cut short, a trailing space, an empty name and a view of 10 units
  // whose last is a NUL. The explicit length keeps that NUL in the view, where a plain literal
  // would end before it.
  const Lookup lookups[] = {
      {"RNDR_MUTE", u"RNDR_MUTE", true},
      {"rndr_mute", u"rndr_mute", true},
      {"Rndr_Mute", u"Rndr_Mute", true},
      {"RNDR_MUT", u"RNDR_MUT", false},
      {"RNDR_MUTE ", u"RNDR_MUTE ", false},
      {std::string_view("RNDR_MUTE\0", 10), std::u16string_view(u"RNDR_MUTE\0", 10), false},
      {"", u"", false},
      {"RNDR_MUTE_ACTIVE_CENTER", u"RNDR_MUTE_ACTIVE_CENTER", true},
  };
  for (const Lookup& lookup : lookups) {
    SCOPED_TRACE(std::string(lookup.narrow));
    const ParamEntry* narrow = built.map.FindByName(lookup.narrow);
    const ParamEntry* wide = built.map.FindByName(lookup.wide);
    EXPECT_EQ(narrow != nullptr, lookup.found);
    // Both overloads must give the same entry, or null together.
    EXPECT_EQ(narrow, wide);
  }
  EXPECT_EQ(built.map.FindByName("rndr_mute")->id, 2U);
  // U+0280 is a small capital R, outside the range a to z that is folded, so it does not match the
  // plain letter.
  EXPECT_EQ(built.map.FindByName(u"\u0280NDR_MUTE"), nullptr) << "no folding beyond ASCII";
}

}  // namespace
