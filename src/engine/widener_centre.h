// 3D widener and centre section.
//
// The widener turns its strength, span and low-frequency offset into a path difference between
// the two loudspeakers, a delay in samples, two corner frequencies and two shelving cuts. After
// every widener design the caller runs MergeWidenerSplits (bass_treble_crossover.h) so that the
// crossover follows the new corners. The centre section holds two gains and a switch; it shares
// the five level-detector words with the widener.
//
// `state` is the section's area in the States block (kWidenerStateWords, kCentreStateWords
// words); the Init functions zero it. None of these functions fails: every design limits or
// saturates its values.
#pragma once

#include <cstdint>

#include "engine/fixed_point.h"
#include "engine/state_blocks.h"

namespace orvasonic {

// Word positions inside WidenerCoefs::w, read by the DSP module.
namespace widener_word {
inline constexpr int kEnable = 0;             // integer: the widener switch, truncated
inline constexpr int kLowCorner = 1;          // 1 ... 3: AllpassTriple at lowCorner, Q31
inline constexpr int kHighCornerSplit = 4;    // Q31: FirstOrderAllpass at highCorner; with the two
                                              // words after it, the crossover's upper split
inline constexpr int kHighCornerA1 = 5;       // Q31: CornerAllpass(highCorner / fs, 1.5) a1 / 2
inline constexpr int kHighCornerA2 = 6;       // Q31: CornerAllpass(highCorner / fs, 1.5) a2 / 2
inline constexpr int kShelf1 = 7;             // 7 ... 12: shelving section 1, BiquadWords
inline constexpr int kShelf2 = 13;            // 13 ... 18: shelving section 2, BiquadWords
inline constexpr int kEffect = 19;            // Q31: the strength, effect
inline constexpr int kDelayLength = 20;       // integer: delay-line length, 256
inline constexpr int kDelayMask = 21;         // integer: delay-line index mask, 255
inline constexpr int kDelay = 22;             // integer: delay o in samples
inline constexpr int kNegPathDelay = 23;      // integer: -r, r the path delay in samples (>= 1)
inline constexpr int kCrossGainSquared = 24;  // Q31: h = h0^2
inline constexpr int kNegCrossGain = 25;      // Q31: -h0
inline constexpr int kLevelDetector = 26;     // 26 ... 30: LevelDetectorWords
}  // namespace widener_word

// Word positions inside CentreCoefs::w, read by the DSP module.
namespace centre_word {
inline constexpr int kBypass = 0;         // integer: 1 while the centre switch is exactly 0
inline constexpr int kCentreGain = 1;     // Q31: centreGain / 100
inline constexpr int kSideGain = 2;       // Q31: sideGain / 100
inline constexpr int kLevelDetector = 3;  // 3 ... 7: LevelDetectorWords
}  // namespace centre_word

inline constexpr int kLevelDetectorWordCount = 5;
inline constexpr int32_t kWidenerDelayLength = 256;  // samples in the DSP's delay line
inline constexpr int32_t kWidenerDelayMask = kWidenerDelayLength - 1;

// --- Design steps ------------------------------------------------------------------------------

// sin(angle pi / 360) for the speaker angle that span selects: 10 degrees at exactly 0, 20 at
// exactly 2, 15 for every other value.
double SpanHalfAngleSine(double span);

// Maps frequency a (Hz) through the phase response of a first-order all-pass tuned by divisor b,
// at sample rate fs: 0 and fs / 2 map onto themselves, the map rises monotonically in between.
double WarpFrequency(double a, double b, double fs);
// Shelving cut of c dB (c < 0 in the engine; c == 0 gives the identity section) with corner a Hz
// and bandwidth divisor b.
BiquadSection DesignWidenerShelf(double a, double b, double c, double fs);
// From the corner base t = fs / o (Hz) and the low-corner exponent base b: sets lowCorner and
// highCorner and writes widener words 1 ... 6.
void DesignWidenerCorners(WidenerParams& p, WidenerCoefs& c, double t, double b);
// The five words words[0 ... 4]: TimeConstantWord(fs, 0.6), TimeConstantWord(fs, 10),
// ToQ31(0.5 * 10^-1.5), 0, TimeConstantWord(fs, 200).
void LevelDetectorWords(int32_t* words, double fs);

// --- Widener -----------------------------------------------------------------------------------

// Resets the widener: effect 0.67, span 1, lowFreq 0, switch 0; designs it; zeroes the state area.
void InitWidener(WidenerParams& p, WidenerCoefs& c, int32_t* state, double fs);
// Designs words 1 ... 19 and 22 ... 25 from effect, span and lowFreq.
void DesignWidener(WidenerParams& p, WidenerCoefs& c);
// The words of one input redesigned after a change of that input alone, so that an effect change
// does not run the corner design. Each writes exactly what DesignWidener would write where the
// input reaches and leaves every other word as the last design wrote it, so the words are
// DesignWidener's as long as the other inputs (and fs) are those of that last design.
//   effect: words 7 ... 19, 24 and 25 (the shelving sections and the gains; not lowFreq's).
void RedesignWidenerEffect(const WidenerParams& p, WidenerCoefs& c);
//   lowFreq: words 1 ... 6 with lowCorner and highCorner (the corners; not effect's).
void RedesignWidenerLowFrequency(WidenerParams& p, WidenerCoefs& c);

// --- Centre ------------------------------------------------------------------------------------

// Resets the centre section: switch word 1, both gains 50 %; zeroes the state area.
void InitCentre(CentreParams& p, CentreCoefs& c, int32_t* state, double fs);
// Word 0 = 1 when v is exactly 0 (-0.0 included), else 0 (NaN gives 0).
void SetCentreActive(CentreCoefs& c, double v);
// Stores the gain (percent) and writes word 1 = ToQ31(v * 0.01).
void SetCentreGain(CentreParams& p, CentreCoefs& c, double v);
// Stores the gain (percent) and writes word 2 = ToQ31(v * 0.01).
void SetSideGain(CentreParams& p, CentreCoefs& c, double v);

}  // namespace orvasonic
