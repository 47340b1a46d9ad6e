/*
 * Reports the value a parameter currently has by working back from the Params and Coefs blocks,
 * both of which it only reads. An identifier is looked up in a table of reader functions, then,
 * failing that, decoded as an equaliser band parameter. Where a block stores the setting, the
 * reader returns it, first undoing a scale, offset or inversion if the stored form has one. Where
 * only a fixed-point word is left, the reader searches for a value that the engine's own
 * conversion turns into that word, running the trials on scratch structures. Each result says
 * whether it was kept or decoded and from where.
 */
#include "engine/parameter_readback.h"

#include <cmath>
#include <iterator>

#include "engine/bass_treble_crossover.h"
#include "engine/dense_index.h"
#include "engine/equaliser.h"
#include "engine/fixed_point.h"
#include "engine/level.h"
#include "engine/parameter_ids.h"
#include "engine/parameter_metadata.h"
#include "engine/widener_centre.h"

namespace orvasonic {
namespace {

constexpr int kSearchSteps = 200;          // enough to halve any double interval down to one value
constexpr int kNeighbourSteps = 4;         // doubles tried on each side of an inverted conversion
constexpr int kMaxRoundingDigits = 9;      // decimals tried for a short decoded value
constexpr double kLowestGainDb = -1000.0;  // far below the smallest non-zero gain word

// Callers pass string literals as the place, so the pointer stays valid for as long as a result is
// held.
ReadBackValue Kept(double value, const char* where) {
  return {value, ValueSource::kKept, where};
}
ReadBackValue Decoded(double value, const char* where) {
  return {value, ValueSource::kDecoded, where};
}

// The value with the fewest decimals that `gives` accepts, or x itself: decoded values read better
// as 4500 than as 4500.000000381.
template <typename Gives>
double Shortest(double x, Gives gives) {
  double scale = 1.0;  // powers of ten up to 10^9 are exact doubles
  for (int digits = 0; digits <= kMaxRoundingDigits; ++digits, scale *= 10.0) {
    // For x = 0.30000000012 the first pass tries 0 and the second 0.3. Each candidate goes through
    // the conversion again, because rounding can move it onto a neighbouring word.
    const double c = std::round(x * scale) / scale;
    if (gives(c)) return c;
  }
  // The caller has already found that x gives the word, so falling back to it is still exact.
  return x;
}

// A value in lo ... hi whose word is `target`, for a word that rises with the value (falls when
// rising is false); the nearest end when no value gives it (a word the engine cannot make).
template <typename Word>
double Preimage(double lo, double hi, int32_t target, bool rising, Word word) {
  const auto gives = [&](double x) { return word(x) == target; };
  // The ends are tested before any halving, so a word that belongs to a limit or to zero reads
  // back as exactly that number instead of some midpoint that shares the word.
  if (gives(hi)) return hi;
  if (gives(lo)) return lo;
  for (int i = 0; i < kSearchSteps && lo < hi; ++i) {
    const double mid = lo + (hi - lo) / 2;
    const int32_t w = word(mid);
    if (w == target) return Shortest(mid, gives);
    // One test serves both directions. For a falling word, 80 against a target of 50 makes both
    // sides false, so lo moves up towards smaller words; for a rising word the same 80 moves hi
    // down.
    if ((w < target) == rising) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  // By now lo and hi enclose the jump over the target. The differences are taken as doubles
  // because two int32_t words can lie further apart than an int32_t holds. On a tie, such as words
  // 10 and 12 around 11, hi is returned.
  return std::fabs(word(lo) - static_cast<double>(target)) <
                 std::fabs(word(hi) - static_cast<double>(target))
             ? lo
             : hi;
}

// The value whose conversion gives back `kept` exactly: `approx` (the conversion inverted) or one
// of the doubles next to it.
template <typename Convert>
double ExactSource(double kept, double approx, Convert convert) {
  // A NaN equals nothing, itself included, so no neighbour could ever match it and it is returned
  // at once.
  if (std::isnan(approx) || convert(approx) == kept) return approx;
  double down = approx;
  double up = approx;
  // Multiplying and dividing round separately, so the inverted value can miss by a last digit. The
  // search widens one double at a time on both sides, which finds the closest match first.
  for (int i = 0; i < kNeighbourSteps; ++i) {
    down = std::nextafter(down, -HUGE_VAL);
    up = std::nextafter(up, HUGE_VAL);
    if (convert(down) == kept) return down;
    if (convert(up) == kept) return up;
  }
  // No neighbour converts back exactly, so the result is only approximate here.
  return approx;
}

// GainWord rises with the level, so the search runs upwards from kLowestGainDb. A zero word comes
// back as kLowestGainDb itself, not as minus infinity.
double GainDb(int32_t target, double highest) {
  return Preimage(kLowestGainDb, highest, target, true, [](double dB) { return GainWord(dB); });
}

// The sign comes from which word is below full scale, and the size from searching that word. At
// balance 0 both words are full, so the first branch is taken and its lower end gives exactly 0.
ReadBackValue Balance(const CoefsBlock& c) {
  const int32_t first = c.level.w[kLevelBalanceWord1];
  const int32_t second = c.level.w[kLevelBalanceWord2];
  const auto words = [](double v) {
    LevelCoefs scratch{};
    SetBalance(scratch, v);
    return scratch;
  };
  // A positive balance lowers only the first channel's gain, a negative one only the second's.
  const double v = second == kQ31Max
                       ? Preimage(0.0, 100.0, first, false,
                                  [&](double x) { return words(x).w[kLevelBalanceWord1]; })
                       : Preimage(-100.0, 0.0, second, true,
                                  [&](double x) { return words(x).w[kLevelBalanceWord2]; });
  return Decoded(v, "Coefs level words 48 and 50");
}

// The trials use the live treble settings, so the split is recomputed under the same conditions.
// With fs = 48000 the search covers 0 to 24000 and its first midpoint is 12000.
ReadBackValue TrebleFrequency(const ParamsBlock& p, const CoefsBlock& c) {
  const double v =
      Preimage(0.0, p.treble.fs / 2, c.treble.w[treble_word::kSplit], true, [&](double f) {
        TrebleCoefs scratch{};
        SetTrebleFrequency(p.treble, scratch, f);
        return scratch.w[treble_word::kSplit];
      });
  return Decoded(v, "Coefs treble word 9 (0 ... fs / 2)");
}

// The search stops at the metadata's upper limit. With a limit of -0.2 dB, a trim set to 5 dB was
// stored as the word of -0.2 and reads back as -0.2.
ReadBackValue OutputTrim(const CoefsBlock& c) {
  const double ceiling = LimitsOf(param::kOutputTrim).upper.value;
  return Decoded(GainDb(c.level.w[kLevelOutputTrimWord], ceiling), "Coefs level word 52");
}

using Reader = ReadBackValue (*)(const ParamsBlock&, const CoefsBlock&);

// The readers are lambdas without captures, which convert to plain function pointers and so allow
// a constexpr table.
struct SingleReader {
  uint32_t id;
  Reader read;
};

// A double holds every int32_t exactly, so no word is rounded here.
double Word(int32_t w) {
  return static_cast<double>(w);
}

// Sorted by identifier, one row per single identifier of the metadata (checked below).
constexpr SingleReader kReaders[] = {
    {param::kBypassAll,
     [](const ParamsBlock&, const CoefsBlock& c) { return Kept(Word(c.bypass), "Coefs word 0"); }},
    {param::kMute,
     [](const ParamsBlock&, const CoefsBlock& c) { return Kept(Word(c.mute), "Coefs word 1"); }},
    {param::kBalance, [](const ParamsBlock&, const CoefsBlock& c) { return Balance(c); }},
    {param::kBassEffect,
     [](const ParamsBlock& p, const CoefsBlock&) {
       const double steps = p.bass.effect;
       // SetBassEffect writes the converted effect into the parameters it is given, so each trial
       // works on a copy. A kept 127 inverts to 127 * 100 / 127 = 100 percent.
       const auto convert = [&](double percent) {
         BassParams scratchParams = p.bass;
         BassCoefs scratch{};
         SetBassEffect(scratchParams, scratch, percent);
         return scratchParams.effect;
       };
       return Kept(ExactSource(steps, steps * 100.0 / 127.0, convert),
                   "Params bass.effect (0 ... 127 steps)");
     }},
    {param::kBassFrequency,
     [](const ParamsBlock& p, const CoefsBlock&) { return Kept(p.bass.freq, "Params bass.freq"); }},
    {param::kBassActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.bass.w[bass_word::kEnable]), "Coefs bass word 0");
     }},
    {param::kTrebleEffect,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.treble.effect, "Params treble.effect");
     }},
    {param::kTrebleFrequency,
     [](const ParamsBlock& p, const CoefsBlock& c) { return TrebleFrequency(p, c); }},
    {param::kTrebleActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.treble.w[treble_word::kEnable]), "Coefs treble word 0");
     }},
    {param::kWidenerEffect,
     [](const ParamsBlock& p, const CoefsBlock&) {
       const double kept = p.widener.effect;
       // The lambda must repeat the division used when the value is set; a kept 0.5 reads back as
       // 50.
       return Kept(ExactSource(kept, kept * 100.0, [](double v) { return v / 100.0; }),
                   "Params widener.effect (divided by 100)");
     }},
    {param::kWidenerSpan,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.widener.span, "Params widener.span");
     }},
    {param::kWidenerLowFrequency,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.widener.lowFreq, "Params widener.lowFreq");
     }},
    {param::kWidenerActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.widener.w[widener_word::kEnable]), "Coefs widener word 0");
     }},
    {param::kVolumeGain, [](const ParamsBlock& p,
                            const CoefsBlock&) { return Kept(p.level.gain, "Params level.gain"); }},
    {param::kVolumeDynamic,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.level.dynamic, "Params level.dynamic (minus the magnitude)");
     }},
    {param::kVolumeLowLevelGain,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.level.lowLevelGain, "Params level.lowLevelGain");
     }},
    {param::kVolumeGate, [](const ParamsBlock& p,
                            const CoefsBlock&) { return Kept(p.level.gate, "Params level.gate"); }},
    {param::kVolumeHardKnee,
     [](const ParamsBlock& p, const CoefsBlock&) {
       // The block stores the opposite flag, so any non-zero soft knee reads as 0 and zero reads
       // as 1.
       return Kept(p.level.softKnee != 0 ? 0.0 : 1.0, "Params level.softKnee (inverted)");
     }},
    {param::kVolumeActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.level.w[kLevelVolumeEnableWord]), "Coefs level word 0");
     }},
    {param::kEq1Active,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.eq[0].w[kEqEnableWord]), "Coefs EQ1 word 0");
     }},
    {param::kOutputTrim, [](const ParamsBlock&, const CoefsBlock& c) { return OutputTrim(c); }},
    {param::kHighPassActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.crossover.w[crossover_word::kHighPassEnable]), "Coefs crossover word 0");
     }},
    {param::kHighPassFrequency,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.crossover.highPassFreq, "Params crossover.highPassFreq");
     }},
    {param::kInputTrim,
     [](const ParamsBlock&, const CoefsBlock& c) {
       // The search tops out at 0 dB, so the word of unity gain reads back as exactly 0.
       return Decoded(GainDb(c.inputTrim, 0.0), "Coefs word 2");
     }},
    {param::kOriginalBass,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(Word(p.bass.originalBass), "Params bass.originalBass");
     }},
    {param::kEq2Active,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.eq[1].w[kEqEnableWord]), "Coefs EQ2 word 0");
     }},
    {param::kEq3Active,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.eq[2].w[kEqEnableWord]), "Coefs EQ3 word 0");
     }},
    {param::kCentreActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       // The word holds a bypass, so a non-zero word means the centre stage is not active.
       return Kept(c.centre.w[centre_word::kBypass] != 0 ? 0.0 : 1.0,
                   "Coefs centre word 0 (inverted)");
     }},
    {param::kCentreGain,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.centre.centreGain, "Params centre.centreGain");
     }},
    {param::kSideGain,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.centre.sideGain, "Params centre.sideGain");
     }},
    {param::kLevellerActive,
     [](const ParamsBlock&, const CoefsBlock& c) {
       return Kept(Word(c.level.w[kLevelLevellerEnableWord]), "Coefs level word 1");
     }},
    {param::kLevellerTarget,
     [](const ParamsBlock& p, const CoefsBlock&) {
       const double kept = p.level.target;
       // A kept target of -26 inverts to -20, and -20 - 6 gives -26 again. The offset here has to
       // match the one applied when the target is set.
       return Kept(ExactSource(kept, kept + 6.0, [](double v) { return v - 6.0; }),
                   "Params level.target (6 dB below)");
     }},
    {param::kLevellerRange,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(p.level.range, "Params level.range");
     }},
    {param::kLevellerCurve,
     [](const ParamsBlock& p, const CoefsBlock&) {
       return Kept(Word(p.level.curve), "Params level.curve");
     }},
    {param::kDiscreteEqMode,
     [](const ParamsBlock& p, const CoefsBlock&) {
       // The mode is taken from the first equaliser alone; the other two are not consulted.
       return Kept(Word(p.eq[0].discrete), "Params EQ1 discrete");
     }},
};

// A missing, extra or misplaced row stops the build, so a new single parameter needs its reader
// here as well as its metadata entry.
static_assert(ListsTheSingleParameters<kReaders>());

// The indices come from DecodeBandParameter and are not checked again. Right-channel settings are
// returned as stored whether or not discrete mode is on.
ReadBackValue ReadBand(const ParamsBlock& p, const BandParameter& band) {
  const EqBand& settings = p.eq[band.equaliser].bands[band.band];
  const EqBandSettings& s = band.right ? settings.right : settings.left;
  const char* where =
      band.right ? "Params band settings, right channel" : "Params band settings, left channel";
  switch (static_cast<BandField>(band.field)) {
    case BandField::kType:
      return Kept(Word(s.type), where);
    case BandField::kFreq:
      return Kept(s.freq, where);
    case BandField::kGain:
      return Kept(s.gain, where);
    case BandField::kQ:
      return Kept(s.q, where);
    case BandField::kActive:
      return Kept(Word(s.active), where);
  }
  // Reached only if the field number matches no case above; the switch has no default, which lets
  // compilers warn when a new BandField lacks one.
  return Kept(0.0, where);
}

}  // namespace

// Returns nullopt for an identifier that is neither a table row nor a band parameter, so callers
// can tell an unknown identifier from a value of 0.
std::optional<ReadBackValue> ReadParameter(const ParamsBlock& params, const CoefsBlock& coefs,
                                           uint32_t id) {
  if (const SingleReader* reader = DenseIndex<kReaders, &SingleReader::id>::Find(id)) {
    return reader->read(params, coefs);
  }
  if (const std::optional<BandParameter> band = DecodeBandParameter(id)) {
    return ReadBand(params, *band);
  }
  return std::nullopt;
}

}  // namespace orvasonic
