// The level section: automatic volume (gain, low-level boost, gate, knee), leveller (target, range,
// weighting curve), two-channel balance and output trim.
//
// Every dB value is a double; H is the headroom (18 dB from engine initialisation) and R the
// reference ratio (1000). TC(T) below stands for TimeConstantWord(fs, T).
#pragma once

#include <cstdint>

#include "engine/state_blocks.h"

namespace orvasonic {

// LevelCoefs words (Q31 unless noted).
inline constexpr int kLevelVolumeEnableWord = 0;    // RNDR_IVOLUME_ACTIVE truncated
inline constexpr int kLevelLevellerEnableWord = 1;  // RNDR_LEVELER_ACTIVE truncated
inline constexpr int kLevelGateWord = 2;
inline constexpr int kLevelPeakWord = 3;          // 8388607 >> trunc(H / 6)
inline constexpr int kLevelEightWord = 4;         // the integer 8
inline constexpr int kLevelHeadroomBitsWord = 5;  // integer 8 - trunc(H / -6)
inline constexpr int kLevelGainWord1 = 6;         // G1 ... G4 in words 6 ... 9
inline constexpr int kLevelGainWord2 = 7;
inline constexpr int kLevelGainWord3 = 8;
inline constexpr int kLevelGainWord4 = 9;
inline constexpr int kLevelLowLevelWord1 = 10;  // B1
inline constexpr int kLevelLowLevelWord2 = 11;  // B2
inline constexpr int kLevelTc50Word = 12;
inline constexpr int kLevelTc1807Word = 13;
inline constexpr int kLevelHalvingCountWord = 14;  // integer n
inline constexpr int kLevelLevellerWord1 = 15;     // V1
inline constexpr int kLevelLevellerWord2 = 16;     // V2
inline constexpr int kLevelTc120Word = 17;         // then TC(76), TC(875), TC(12), TC(2580)
inline constexpr int kLevelWeighting1Word = 22;    // five words: quarter of b0, b1, b2, -a1, -a2
inline constexpr int kLevelWeighting2Word = 28;    // five words: half of b0, b1, b2, -a1, -a2
inline constexpr int kLevelWeightingWords = 5;
inline constexpr int kLevelBufferWord = 34;  // descriptors (64 entries, mask 63) and windows
inline constexpr int kLevelBalanceWord1 = 48;
inline constexpr int kLevelBalanceTc1 = 49;
inline constexpr int kLevelBalanceWord2 = 50;
inline constexpr int kLevelBalanceTc2 = 51;
inline constexpr int kLevelOutputTrimWord = 52;
inline constexpr int kLevelTc100Word = 53;

// The headroom that engine initialisation gives: 0 + 6 + 12 dB.
inline constexpr double kLevelHeadroomDb = 18.0;
inline constexpr double kLevelReference = 1000.0;  // R

// Brings the section to its initial state at fs with headroom h (dB): volume off, leveller on,
// curve 1, constant words and the 352-word state area's initial values.
void InitLevel(LevelParams& params, LevelCoefs& coefs, int32_t* state, double fs, double h);

// The leveller gain a halved until it is at most 1000, with the number of halvings n. The count is
// bounded, so an infinite a stops at kMaxLevellerHalvings instead of looping for ever.
inline constexpr int32_t kMaxLevellerHalvings = 1100;  // a finite double needs at most 1015
struct HalvedGain {
  double a;
  int32_t n;
};
HalvedGain HalveLevellerGain(double a);

// The word recomputations, each reading the stored parameters and the enable words 0 and 1.
void UpdateGateWord(const LevelParams& params, LevelCoefs& coefs);
// Also stores the leveller offsets L and -L read by UpdateGainWords, so it runs first.
void UpdateLevellerWords(LevelParams& params, LevelCoefs& coefs);
void UpdateGainWords(const LevelParams& params, LevelCoefs& coefs);
void UpdateLowLevelWords(const LevelParams& params, LevelCoefs& coefs);
// Curves 0, 1 and 2 have words; any other n is stored and changes no word.
void SetWeightingCurve(LevelParams& params, LevelCoefs& coefs, int32_t n);
// v in -100 ... 100 (NaN gives -100); positive v lowers only word 48, negative only word 50.
void SetBalance(LevelCoefs& coefs, double v);
// Word 52 = GainWord(min(v, -0.2)): the output trim never exceeds -0.2 dB.
void SetOutputTrim(LevelCoefs& coefs, double v);

// The parameter changes: store the value as the section keeps it, then recompute in order.
void SetVolumeGain(LevelParams& params, LevelCoefs& coefs, double v);     // RNDR_IVOLUME_GAIN
void SetVolumeDynamic(LevelParams& params, LevelCoefs& coefs, double v);  // stored as -|v|
void SetLowLevelGain(LevelParams& params, LevelCoefs& coefs, double v);
void SetGate(LevelParams& params, LevelCoefs& coefs, double v);
void SetHardKnee(LevelParams& params, LevelCoefs& coefs, double v);  // softKnee = (v == 0)
void SetVolumeActive(LevelParams& params, LevelCoefs& coefs, double v);
void SetLevellerActive(LevelParams& params, LevelCoefs& coefs, double v);
void SetLevellerTarget(LevelParams& params, LevelCoefs& coefs, double v);  // stored as v - 6
void SetLevellerRange(LevelParams& params, LevelCoefs& coefs, double v);

}  // namespace orvasonic
