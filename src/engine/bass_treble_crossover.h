// Bass enhancer, treble enhancer and the band-split crossover.
//
// All three sections are built from the all-pass building blocks of fixed_point.h. The crossover
// also carries two splits that follow the 3D widener's corner frequencies: MergeWidenerSplits
// copies them in after every widener design.
//
// Every function writes only the records it is given. `state` is the section's area in the States
// block (kCrossoverStateWords, kBassStateWords, kTrebleStateWords words); the Init functions zero
// it. None of these functions fails: out-of-range and non-numeric values are limited or saturate.
#pragma once

#include <cstdint>

#include "engine/state_blocks.h"

namespace orvasonic {

// Word positions inside CrossoverCoefs::w, read by the DSP module.
namespace crossover_word {
inline constexpr int kHighPassEnable = 0;  // integer: the high-pass switch, truncated
inline constexpr int kHighPassSplit = 1;   // 1 ... 3: AllpassTriple at highPassFreq, Q31
inline constexpr int kGain = 4;            // Q31: gain of 0 dB, saturated to full scale
inline constexpr int kLowerMerged = 5;     // 5 ... 7: AllpassTriple, the higher of the widener's
                                           // low corner and the bass split, Q31
inline constexpr int kBassSplit = 8;       // 8 ... 10: AllpassTriple at bassSplit, Q31
inline constexpr int kUpperMerged = 11;    // 11 ... 13: the widener's high-corner words, Q31
}  // namespace crossover_word

// Word positions inside BassCoefs::w, read by the DSP module.
namespace bass_word {
inline constexpr int kEnable = 0;          // integer: the bass switch, truncated
inline constexpr int kSplit = 1;           // 1 ... 3: AllpassTriple at freq, Q31
inline constexpr int kLowerSplit = 4;      // 4 ... 6: AllpassTriple at freq / 4 (>= 20 Hz), Q31
inline constexpr int kRamp = 7;            // Q31: intensity ramp r, 0.25 ... 1
inline constexpr int kRampDecay = 8;       // Q31: 2^(-4 / r)
inline constexpr int kSmoothing = 9;       // Q31: 1 - exp(-1000 / (fs * 5))
inline constexpr int kThreeQuarters = 10;  // Q31: 0.75
inline constexpr int kFloor = 11;          // Q31: 2^-8
inline constexpr int kMix = 12;            // Q31: mix m, 0 ... 1
inline constexpr int kOriginalBass = 13;   // Q31: 1.0 when the original bass is kept, else 0
inline constexpr int kQuarter = 14;        // Q31: 0.25
inline constexpr int kMinusQuarter = 15;   // Q31: -0.25
}  // namespace bass_word

// Word positions inside TrebleCoefs::w, read by the DSP module.
namespace treble_word {
inline constexpr int kEnable = 0;       // integer: the treble switch, truncated
inline constexpr int kZero = 1;         // always 0
inline constexpr int kSlowRelease = 2;  // Q31: TimeConstantWord(fs, 240)
inline constexpr int kThreshold = 3;    // Q31: 10^-5
inline constexpr int kUnity = 4;        // Q31: 1.0 saturated
inline constexpr int kEffectGain = 5;   // Q31: 10^(-12 dB * effect / 100 / 20)
inline constexpr int kAttack = 6;       // Q31: TimeConstantWord(fs, 0.5)
inline constexpr int kRelease = 7;      // Q31: TimeConstantWord(fs, 10)
inline constexpr int kQuarter = 8;      // Q31: 0.25
inline constexpr int kSplit = 9;        // Q31: FirstOrderAllpass at the treble frequency
}  // namespace treble_word

// --- Crossover ---------------------------------------------------------------------------------

// Resets the crossover: gain 0 dB, high pass off at 80 Hz, bass split 80 Hz, mid split 400 Hz,
// high split 4000 Hz; zeroes the state area.
void InitCrossover(CrossoverParams& p, CrossoverCoefs& c, int32_t* state, double fs);
// Limits v to 20 ... 650 Hz (NaN gives 20) and designs words 1 ... 3 there.
void SetHighPassFrequency(CrossoverParams& p, CrossoverCoefs& c, double v);
// Stores v unlimited and designs words 8 ... 10; words 5 ... 7 wait for the next merge.
void SetBassSplit(CrossoverParams& p, CrossoverCoefs& c, double v);
// Words 5 ... 7 = the widener's low-corner triple, or the bass-split triple when that frequency is
// higher (widener word 1 < crossover word 8); words 11 ... 13 = the widener's high-corner words.
void MergeWidenerSplits(CrossoverCoefs& c, const WidenerCoefs& w);

// --- Bass enhancer -----------------------------------------------------------------------------

// Resets the bass enhancer: 350 Hz, full effect (127), original bass off, switch 0; zeroes the
// state area. The crossover is not touched.
void InitBass(BassParams& p, BassCoefs& c, int32_t* state, double fs);
// v in percent, limited to 0 ... 100 (NaN gives 0); stores effect = v * 127 / 100 and writes the
// mix and ramp words 7, 8 and 12.
void SetBassEffect(BassParams& p, BassCoefs& c, double v);
// Limits v to 20 ... 650 Hz (NaN gives 20), stores it and designs words 1 ... 6.
void SetBassFrequency(BassParams& p, BassCoefs& c, double v);
// Stores v truncated; word 13 is full scale when that integer is non-zero, else 0.
void SetOriginalBass(BassParams& p, BassCoefs& c, double v);

// --- Treble enhancer ---------------------------------------------------------------------------

// Resets the treble enhancer: 4500 Hz split, effect 83.3 % (its single-precision value), switch 0;
// zeroes the state area.
void InitTreble(TrebleParams& p, TrebleCoefs& c, int32_t* state, double fs);
// Stores v (percent, unlimited) and writes the effect gain, -12 dB at 100 and 0 dB at 0; values
// below 0 saturate at full scale.
void SetTrebleEffect(TrebleParams& p, TrebleCoefs& c, double v);
// Writes the FirstOrderAllpass word at v / fs into word 9; the frequency itself is not stored.
void SetTrebleFrequency(const TrebleParams& p, TrebleCoefs& c, double v);

}  // namespace orvasonic
