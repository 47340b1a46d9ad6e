// The three engine blocks as typed records laid over the caller's memory.
//
// Every process that maps the shared section reads these layouts, so each offset is fixed and
// checked below. Fields are little-endian; doubles sit at multiples of 8 from the block start, so a
// block placed at any 8-byte-aligned address can be read through these types.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvasonic {

// ---------------------------------------------------------------------------------------------
// Params block: parameter values as the engine stores them.

struct CrossoverParams {
  double fs;
  double gain;          // dB, 0
  double highPassFreq;  // Hz
  double midSplit;      // Hz, 400
  double bassSplit;     // Hz
  double highSplit;     // Hz, 4000
  uint8_t reserved[8];
};

struct BassParams {
  int32_t state;  // 2 once initialised
  uint8_t reserved0[4];
  double fs;
  double freq;    // Hz, 20 ... 650
  double effect;  // 0 ... 127
  int32_t originalBass;
  uint8_t reserved1[4];
};

struct TrebleParams {
  int32_t state;
  uint8_t reserved0[4];
  double fs;
  double effect;  // percent
};

struct LevelParams {
  int32_t state;
  uint8_t reserved0[4];
  double fs;
  double gain;  // dB
  int32_t softKnee;
  uint8_t reserved1[4];
  double dynamic;       // dB, <= 0
  double lowLevelGain;  // dB
  double gate;          // dB
  double target;        // dB (parameter - 6)
  double range;         // dB
  int32_t curve;
  uint8_t reserved2[4];
  double reference;  // R, 1000
  double headroom;   // H, 18
  double offset;     // leveller offset L
  double negOffset;  // -L
};

struct EqBandSettings {
  int32_t active;
  int32_t type;  // 0 peaking, 1 low shelf, 2 high shelf, 3 low-pass, 4 high-pass
  double freq;   // Hz
  double gain;   // dB
  double q;
  uint8_t reserved0[8];
  int32_t shift;  // block shift of the last section stored for this channel
  uint8_t reserved1[4];
};

inline constexpr int kEqBandCount = 10;

struct EqBand {
  EqBandSettings left;
  EqBandSettings right;
};

struct EqParams {
  int32_t state;
  uint8_t reserved0[4];
  double fs;
  int32_t discrete;
  uint8_t reserved1[4];
  EqBand bands[kEqBandCount];
};

struct WidenerParams {
  double fs;
  double effect;  // RNDR_ZEVO_3D_EFFECT / 100
  double span;
  double lowFreq;
  double lowCorner;   // Hz, computed
  double highCorner;  // Hz, computed
};

struct CentreParams {
  uint8_t reserved[16];
  double centreGain;  // percent
  double sideGain;    // percent
};

inline constexpr int kEqualiserCount = 3;

struct ParamsBlock {
  int32_t engineState;  // 2 once the engine is initialised
  uint8_t reserved[4];
  double fs;
  CrossoverParams crossover;
  BassParams bass;
  TrebleParams treble;
  LevelParams level;
  EqParams eq[kEqualiserCount];
  WidenerParams widener;
  CentreParams centre;
};

// ---------------------------------------------------------------------------------------------
// Coefs block: 32-bit words, almost all Q31. Each section's words are numbered from 0 at its
// first word; the section headers name them.

inline constexpr int kCrossoverWordCount = 14;
inline constexpr int kBassWordCount = 16;
inline constexpr int kTrebleWordCount = 10;
inline constexpr int kLevelWordCount = 54;
inline constexpr int kEqWordCount = 173;
inline constexpr int kWidenerWordCount = 31;
inline constexpr int kCentreWordCount = 8;

struct CrossoverCoefs {
  int32_t w[kCrossoverWordCount];
};
struct BassCoefs {
  int32_t w[kBassWordCount];
};
struct TrebleCoefs {
  int32_t w[kTrebleWordCount];
};
struct LevelCoefs {
  int32_t w[kLevelWordCount];
};
struct EqCoefs {
  int32_t w[kEqWordCount];
};
struct WidenerCoefs {
  int32_t w[kWidenerWordCount];
};
struct CentreCoefs {
  int32_t w[kCentreWordCount];
};

struct CoefsBlock {
  int32_t bypass;     // word 0: 1 while the whole chain is bypassed
  int32_t mute;       // word 1: 1 while the output is muted
  int32_t inputTrim;  // word 2: GainWord of the input trim
  int32_t tc100;      // word 3: TimeConstantWord(fs, 100)
  int32_t floorWord;  // word 4: ToQ31(10^-4.5)
  int32_t tc1;        // word 5: TimeConstantWord(fs, 1)
  int32_t tc10;       // word 6: TimeConstantWord(fs, 10)
  CrossoverCoefs crossover;
  BassCoefs bass;
  TrebleCoefs treble;
  LevelCoefs level;
  EqCoefs eq[kEqualiserCount];
  WidenerCoefs widener;
  CentreCoefs centre;
  int32_t chainGain;  // word 659: 0 while bypassed, else full scale
  int32_t tc7;        // word 660: TimeConstantWord(fs, 7)
  int32_t reserved;   // word 661: neither cleared nor written
};

// First Coefs word of each section record, so that tables can name words as the records number
// them (crossover word 0 is Coefs word 7).
namespace coefs_base {
inline constexpr int kEngine = 0;
inline constexpr int kCrossover = offsetof(CoefsBlock, crossover) / 4;
inline constexpr int kBass = offsetof(CoefsBlock, bass) / 4;
inline constexpr int kTreble = offsetof(CoefsBlock, treble) / 4;
inline constexpr int kLevel = offsetof(CoefsBlock, level) / 4;
inline constexpr int kEq[kEqualiserCount] = {offsetof(CoefsBlock, eq) / 4,
                                             offsetof(CoefsBlock, eq) / 4 + kEqWordCount,
                                             offsetof(CoefsBlock, eq) / 4 + 2 * kEqWordCount};
inline constexpr int kWidener = offsetof(CoefsBlock, widener) / 4;
inline constexpr int kCentre = offsetof(CoefsBlock, centre) / 4;
inline constexpr int kChainGain = offsetof(CoefsBlock, chainGain) / 4;
}  // namespace coefs_base
static_assert(coefs_base::kCrossover == 7 && coefs_base::kLevel == 47 &&
              coefs_base::kEq[2] == 447 && coefs_base::kCentre == 651 &&
              coefs_base::kChainGain == 659);

// ---------------------------------------------------------------------------------------------
// States block: the starting contents of the sections' working memory on the DSP.

inline constexpr int kCrossoverStateWords = 80;
inline constexpr int kBassStateWords = 59;
inline constexpr int kTrebleStateWords = 11;
inline constexpr int kLevelStateWords = 352;
inline constexpr int kEqStateWords = 99;
inline constexpr int kWidenerStateWords = 527;
inline constexpr int kCentreStateWords = 5;

struct StatesBlock {
  int32_t lead[2];  // full scale after initialisation
  int32_t crossover[kCrossoverStateWords];
  int32_t bass[kBassStateWords];
  int32_t treble[kTrebleStateWords];
  int32_t level[kLevelStateWords];
  int32_t eq[kEqualiserCount][kEqStateWords];
  int32_t widener[kWidenerStateWords];
  int32_t centre[kCentreStateWords];
  uint32_t field64[2];  // one 64-bit field at a 4-byte offset, 0 after initialisation
  uint32_t reserved;    // neither cleared nor written
};

// ---------------------------------------------------------------------------------------------
// Sizes: content, and reported (rounded up to 8 bytes, the section layout).

inline constexpr uint32_t kParamsContentBytes = 3280;
inline constexpr uint32_t kCoefsContentBytes = 2644;  // words 0 ... 660
inline constexpr uint32_t kStatesContentBytes = 5340;
inline constexpr uint32_t kParamsBlockBytes = 3280;
inline constexpr uint32_t kCoefsBlockBytes = 2648;
inline constexpr uint32_t kStatesBlockBytes = 5344;
inline constexpr uint32_t kCoefsWordCount = kCoefsBlockBytes / 4;  // 662, the last reserved

static_assert(sizeof(CrossoverParams) == 56);
static_assert(sizeof(BassParams) == 40);
static_assert(offsetof(BassParams, originalBass) == 32);
static_assert(sizeof(TrebleParams) == 24);
static_assert(sizeof(LevelParams) == 112);
static_assert(offsetof(LevelParams, softKnee) == 24);
static_assert(offsetof(LevelParams, curve) == 72);
static_assert(offsetof(LevelParams, offset) == 96);
static_assert(sizeof(EqBandSettings) == 48);
static_assert(offsetof(EqBandSettings, freq) == 8);
static_assert(offsetof(EqBandSettings, q) == 24);
static_assert(offsetof(EqBandSettings, shift) == 40);
static_assert(sizeof(EqBand) == 96);
static_assert(offsetof(EqParams, discrete) == 16);
static_assert(offsetof(EqParams, bands) == 24);
static_assert(sizeof(EqParams) == 984);
static_assert(sizeof(WidenerParams) == 48);
static_assert(sizeof(CentreParams) == 32);
static_assert(offsetof(CentreParams, centreGain) == 16);

static_assert(offsetof(ParamsBlock, fs) == 8);
static_assert(offsetof(ParamsBlock, crossover) == 16);
static_assert(offsetof(ParamsBlock, bass) == 72);
static_assert(offsetof(ParamsBlock, treble) == 112);
static_assert(offsetof(ParamsBlock, level) == 136);
static_assert(offsetof(ParamsBlock, eq) == 248);
static_assert(offsetof(ParamsBlock, eq) + sizeof(EqParams) == 1232);
static_assert(offsetof(ParamsBlock, eq) + 2 * sizeof(EqParams) == 2216);
static_assert(offsetof(ParamsBlock, widener) == 3200);
static_assert(offsetof(ParamsBlock, centre) == 3248);
static_assert(sizeof(ParamsBlock) == kParamsBlockBytes);
static_assert(alignof(ParamsBlock) == 8);

static_assert(offsetof(CoefsBlock, crossover) == 4 * 7);
static_assert(offsetof(CoefsBlock, bass) == 4 * 21);
static_assert(offsetof(CoefsBlock, treble) == 4 * 37);
static_assert(offsetof(CoefsBlock, level) == 4 * 47);
static_assert(offsetof(CoefsBlock, eq) == 4 * 101);
static_assert(offsetof(CoefsBlock, eq) + sizeof(EqCoefs) == 4 * 274);
static_assert(offsetof(CoefsBlock, eq) + 2 * sizeof(EqCoefs) == 4 * 447);
static_assert(offsetof(CoefsBlock, widener) == 4 * 620);
static_assert(offsetof(CoefsBlock, centre) == 4 * 651);
static_assert(offsetof(CoefsBlock, chainGain) == 4 * 659);
static_assert(offsetof(CoefsBlock, tc7) == 4 * 660);
static_assert(offsetof(CoefsBlock, reserved) == kCoefsContentBytes);
static_assert(sizeof(CoefsBlock) == kCoefsBlockBytes);

static_assert(offsetof(StatesBlock, crossover) == 8);
static_assert(offsetof(StatesBlock, bass) == 328);
static_assert(offsetof(StatesBlock, treble) == 564);
static_assert(offsetof(StatesBlock, level) == 608);
static_assert(offsetof(StatesBlock, eq) == 2016);
static_assert(offsetof(StatesBlock, eq) + sizeof(int32_t) * kEqStateWords == 2412);
static_assert(offsetof(StatesBlock, eq) + 2 * sizeof(int32_t) * kEqStateWords == 2808);
static_assert(offsetof(StatesBlock, widener) == 3204);
static_assert(offsetof(StatesBlock, centre) == 5312);
static_assert(offsetof(StatesBlock, field64) == 5332);
static_assert(offsetof(StatesBlock, reserved) == kStatesContentBytes);
static_assert(sizeof(StatesBlock) == kStatesBlockBytes);

// Shared-section layout: the three blocks back to back.
inline constexpr uint32_t kParamsOffset = 0;
inline constexpr uint32_t kCoefsOffset = kParamsBlockBytes;                       // 3280
inline constexpr uint32_t kStatesOffset = kCoefsOffset + kCoefsBlockBytes;        // 5928
inline constexpr uint32_t kEngineStateBytes = kStatesOffset + kStatesBlockBytes;  // 11272
static_assert(kStatesOffset == 5928 && kEngineStateBytes == 11272);

// The three blocks as they lie in the shared section.
struct EngineSection {
  ParamsBlock params;
  CoefsBlock coefs;
  StatesBlock states;
};
static_assert(offsetof(EngineSection, params) == kParamsOffset);
static_assert(offsetof(EngineSection, coefs) == kCoefsOffset);
static_assert(offsetof(EngineSection, states) == kStatesOffset);
static_assert(sizeof(EngineSection) == kEngineStateBytes);

}  // namespace orvasonic
