/*
 * Decides for a coefficient word number whether it is a plain integer or a Q31 fraction.
 * CoefsWordKind asks IsInteger, which finds the section holding the word, subtracts the section's
 * base and lets that section's rule decide. A word inside the block that no rule claims counts as
 * a fraction, so a new integer word has to be added to its rule here.
 */
#include "engine/word_kinds.h"

#include <algorithm>
#include <initializer_list>

#include "engine/bass_treble_crossover.h"
#include "engine/equaliser.h"
#include "engine/level.h"
#include "engine/state_blocks.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr bool In(int w, std::initializer_list<int> words) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool LevelInteger(int w) {
  // The averaging windows' second words are fractions (1/37 and 1/27) among the descriptors.
  constexpr int kLongWindowFraction = 41;
  constexpr int kShortWindowFraction = 45;
  if (w >= kLevelBufferWord && w < kLevelBalanceWord1) {
    return w != kLongWindowFraction && w != kShortWindowFraction;
  }
  return In(w, {kLevelVolumeEnableWord, kLevelLevellerEnableWord, kLevelPeakWord, kLevelEightWord,
                kLevelHeadroomBitsWord, kLevelHalvingCountWord});
}

bool EqInteger(int w) {
  if (w == kEqEnableWord || w == kEqLeftShiftSumWord || w == kEqRightShiftSumWord) return true;
  for (int k = 0; k < kEqBandCount; ++k) {
    // Each band has two shift counts: one at offset 5 of its last design section and one in a word
    // of its own.
    if (w == EqLastDesignWord(k) + 5 || w == EqBandShiftWord(k)) return true;
  }
  return false;
}

bool WidenerInteger(int w) {
  return In(w, {widener_word::kEnable, widener_word::kShelf1 + 5, widener_word::kShelf2 + 5,
                widener_word::kDelayLength, widener_word::kDelayMask, widener_word::kDelay,
                widener_word::kNegPathDelay});
}

bool IsInteger(int n) {
  namespace b = coefs_base;
  if (n == 0 || n == 1) return true;  // bypass and mute flags
  // Each range ends at the next section's base, so these tests rely on the sections standing in
  // this order.
  if (n >= b::kCrossover && n < b::kBass)
    return n - b::kCrossover == crossover_word::kHighPassEnable;
  if (n >= b::kBass && n < b::kTreble) return n - b::kBass == bass_word::kEnable;
  if (n >= b::kTreble && n < b::kLevel) return n - b::kTreble == treble_word::kEnable;
  if (n >= b::kLevel && n < b::kEq[0]) return LevelInteger(n - b::kLevel);
  // The equaliser records lie back to back, so the remainder is the offset within whichever record
  // holds n: with 173-word records from 101 on, word 347 gives 73.
  if (n >= b::kEq[0] && n < b::kWidener) return EqInteger((n - b::kEq[0]) % kEqWordCount);
  if (n >= b::kWidener && n < b::kCentre) return WidenerInteger(n - b::kWidener);
  if (n >= b::kCentre && n < b::kChainGain) return n - b::kCentre == centre_word::kBypass;
  return n < 0 || n >= b::kChainGain + 2;  // chain gain and word 660 are fractions
}

}  // namespace

WordKind CoefsWordKind(int n) {
  return IsInteger(n) ? WordKind::kInteger : WordKind::kQ31;
}

}  // namespace orvasonic
