// The three ten-band parametric equalisers: band settings, section designs and the EqCoefs words.
//
// EqCoefs word layout (what the DSP module reads):
//   0                  enable (the enable parameter truncated)
//   1, 2               sums of the ten left / right band shift fields (plain 32-bit additions)
//   3 + 6k ... 8 + 6k  band k's most recently designed BiquadWords, whichever channel it was for
//   63 + 11k ... 73 + 11k  band k interleaved: B0 L, B0 R, B1 L, B1 R, B2 L, B2 R, A1 L, A1 R,
//                      A2 L, A2 R, then the shift of the most recently designed section
// Invariant kept by every operation here: words 1 and 2 equal the sums of the shift fields of the
// left and right EqBandSettings.
#pragma once

#include <cstdint>

#include "engine/fixed_point.h"
#include "engine/state_blocks.h"

namespace orvasonic {

inline constexpr int kEqEnableWord = 0;
inline constexpr int kEqLeftShiftSumWord = 1;
inline constexpr int kEqRightShiftSumWord = 2;
inline constexpr int kEqFieldCount = 5;

// First word of band k's copy of its last design (six words).
constexpr int EqLastDesignWord(int k) {
  return 3 + 6 * k;
}
// First word of band k's interleaved words (B0 left).
constexpr int EqInterleavedWord(int k) {
  return 63 + 11 * k;
}
// Band k's shift word, the last of its interleaved words.
constexpr int EqBandShiftWord(int k) {
  return 73 + 11 * k;
}
static_assert(EqBandShiftWord(kEqBandCount - 1) == kEqWordCount - 1);
static_assert(EqLastDesignWord(kEqBandCount) == EqInterleavedWord(0));

enum class BandType : int32_t {
  kPeaking = 0,
  kLowShelf = 1,
  kHighShelf = 2,
  kLowPass = 3,
  kHighPass = 4,
};

enum class BandField : int32_t {
  kType = 0,
  kFreq = 1,
  kGain = 2,
  kQ = 3,
  kActive = 4,
};

enum class ShelfSide { kLow, kHigh };
enum class ButterworthKind { kLowPass, kHighPass };
enum class Channels { kLeft, kRight, kBoth };

// Initial band settings.
inline constexpr double kBandInitialFrequency = 500.0;  // Hz, below 0.49 fs
inline constexpr double kBandInitialQ = 3.0;

// Bell with gain g dB at f0 (Hz), width falling as q rises; g exactly 0 gives the identity.
BiquadSection DesignPeaking(double f0, double g, double q, double fs);
// Low shelf: gain 10^(g/20) at 0 Hz and 1 at fs/2; high shelf the other way round. g = 0 is not
// special-cased (the section is flat but not the identity).
BiquadSection DesignShelf(ShelfSide side, double f0, double g, double q, double fs);
// Second-order Butterworth low-pass or high-pass, 3.01 dB down at f0.
BiquadSection DesignButterworth(ButterworthKind kind, double f0, double fs);
// The section that a band's settings name: the identity while inactive or for a type outside 0..4.
BiquadSection DesignBand(const EqBandSettings& settings, double fs);

// Writes words for band k (0..9) into the channels given, its shift and last-design words, and the
// shift sums of the stored channels. A k outside 0..9 writes nothing.
void StoreBandWords(EqParams& params, EqCoefs& coefs, int k, const BiquadWords& words,
                    Channels channels);

// Brings one equaliser to its initial state: every band inactive, peaking, min(0.49 fs, 500) Hz,
// 0 dB, Q 3 in both channels, identity words, shift sums 0, and its 99-word state area zeroed.
void InitEqualiser(EqParams& params, EqCoefs& coefs, int32_t* state, double fs);

// Converts value for field f of band k (limits above; TYPE and ACTIVE truncated), stores it and
// redesigns the band. right selects EQ1's right-channel set: ignored (nothing stored) while the
// equaliser is outside discrete mode. Outside discrete mode both channels get the value and the
// design from the left settings; in discrete mode only the chosen channel does. A k outside 0..9
// or an f outside 0..4 changes nothing.
void SetBandField(EqParams& params, EqCoefs& coefs, int k, int f, bool right, double value);

}  // namespace orvasonic
