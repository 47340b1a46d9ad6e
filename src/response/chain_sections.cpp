/*
 * Lists the filter sections of one processing stage or of the chain, each with the response its
 * parameters ask for and the one its fixed-point words give. SectionsOf selects the Append
 * functions, which read the Params and Coefs blocks and add to one output vector. Enable flags
 * come from the coefficient words. Frequencies and gains come from the parameters where these are
 * kept and are worked out from the words otherwise. The remaining functions convert targets,
 * channels and section kinds to and from text.
 */
#include "response/chain_sections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/bass_treble_crossover.h"
#include "engine/equaliser.h"
#include "engine/parameter_metadata.h"
#include "engine/widener_centre.h"
#include "response/biquad_response.h"

namespace halvo::response {
namespace {

using orvasonic::BiquadSection;
using orvasonic::BiquadWords;
using orvasonic::CoefsBlock;
using orvasonic::ParamsBlock;

constexpr double kQ31Scale = 2147483648.0;

// Ignores ASCII case only; lengths must match too, so "eq" is not "eq1".
bool EqualsAscii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) == lower(y);
  });
}

struct TargetNameRow {
  Target target;
  const char* name;
};
// Read in both directions, by ParseTarget and TargetName, so the two cannot disagree.
constexpr TargetNameRow kTargetNames[] = {
    {Target::kEq1, "eq1"},         {Target::kEq2, "eq2"},       {Target::kEq3, "eq3"},
    {Target::kBass, "bass"},       {Target::kTreble, "treble"}, {Target::kCrossover, "crossover"},
    {Target::kWidener, "widener"}, {Target::kChain, "chain"},
};

// ---- Equaliser bands ---------------------------------------------------------------------------

SectionKind KindOfBandType(int32_t type) {
  switch (static_cast<orvasonic::BandType>(type)) {
    case orvasonic::BandType::kPeaking:
      return SectionKind::kPeaking;
    case orvasonic::BandType::kLowShelf:
      return SectionKind::kLowShelf;
    case orvasonic::BandType::kHighShelf:
      return SectionKind::kHighShelf;
    case orvasonic::BandType::kLowPass:
      return SectionKind::kLowPass;
    case orvasonic::BandType::kHighPass:
      return SectionKind::kHighPass;
  }
  return SectionKind::kNoSection;
}

// The words the DSP module applies to one channel of band k: that channel's interleaved
// coefficients with the band's one shift word.
BiquadWords BandWords(const orvasonic::EqCoefs& coefs, int k, Channel channel) {
  // Left and right words alternate, so one channel's coefficients lie two apart and the right
  // channel starts one word later. The shift word is shared and gets no such offset.
  const int first = orvasonic::EqInterleavedWord(k) + (channel == Channel::kRight ? 1 : 0);
  const auto& w = coefs.w;
  return {w[first],     w[first + 2], w[first + 4],
          w[first + 6], w[first + 8], w[orvasonic::EqBandShiftWord(k)]};
}

// Adds one section per band for one channel. eq counts from 0, while the names shown count from 1.
void AppendEqualiser(const ParamsBlock& params, const CoefsBlock& coefs, int eq, Channel channel,
                     std::vector<Section>& out) {
  const orvasonic::EqParams& p = params.eq[eq];
  const orvasonic::EqCoefs& c = coefs.eq[eq];
  // The enable word covers the whole equaliser; each band has its own active flag besides.
  const bool enabled = c.w[orvasonic::kEqEnableWord] != 0;
  for (int k = 0; k < orvasonic::kEqBandCount; ++k) {
    const orvasonic::EqBandSettings& s =
        channel == Channel::kRight ? p.bands[k].right : p.bands[k].left;
    Section section;
    section.name = "EQ" + std::to_string(eq + 1) + " band " + std::to_string(k + 1);
    section.band = k + 1;
    section.kind = KindOfBandType(s.type);
    section.freq = s.freq;
    // Pass bands are listed with a gain of 0 and no Q, whatever their settings hold. DesignBand
    // below still receives the settings unchanged.
    const bool pass =
        section.kind == SectionKind::kLowPass || section.kind == SectionKind::kHighPass;
    section.gain = pass ? 0.0 : s.gain;
    section.q = pass ? kNoValue : s.q;
    section.active = s.active != 0;
    section.enabled = enabled;
    section.ideal = orvasonic::DesignBand(s, p.fs);
    section.words = BandWords(c, k, channel);
    section.quantised = DecodeBiquadWords(section.words);
    // The channels have separate settings but share the band's shift word. This flags a channel
    // whose own shift differs from the word in use.
    section.shiftMismatch = section.words.shift != s.shift;
    out.push_back(section);
  }
}

// ---- All-pass splits ---------------------------------------------------------------------------

// Low or high half of the first-order all-pass A(z) = (c + z^-1) / (1 + c z^-1).
BiquadSection SplitHalf(double c, bool low) {
  // The low half is (1 + A) / 2 and the high half (1 - A) / 2, so together they add up to 1. With
  // c = -0.5 the low half has b = 0.25 and passes DC at 2 * 0.25 / 0.5 = 1, while the high half
  // has b = 0.75 with opposite signs and blocks it.
  const double b = low ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0;
  return {b, low ? b : -b, 0.0, c, 0.0};
}

// The frequency whose first-order all-pass coefficient is c: tan(pi f / fs) = (1 + c) / (1 - c).
double SplitFrequency(double c, double fs) {
  // At c = 1 the quotient below would divide by zero; the frequency tends to fs / 2 there. For
  // comparison, c = 0 gives atan(1) / pi = fs / 4, or 12000 Hz at 48 kHz.
  if (!(c < 1.0)) return fs / 2.0;
  return std::atan((1.0 + c) / (1.0 - c)) / std::numbers::pi * fs;
}

// Builds a split section from one Q31 word. A freq of 0 means that the frequency is unknown and is
// to be worked out from the word.
Section Split(std::string name, int32_t word, double freq, double fs, bool low, bool enabled) {
  // Split words hold the coefficient itself, without the halving that biquad words use.
  const double c = word / kQ31Scale;
  Section s;
  s.name = std::move(name);
  s.kind = low ? SectionKind::kSplitLow : SectionKind::kSplitHigh;
  s.freq = freq > 0.0 ? freq : SplitFrequency(c, fs);
  // A split has no active flag of its own, so it follows the stage's enable state.
  s.active = enabled;
  s.enabled = enabled;
  // Designed at the frequency chosen above. If that was worked out from the word, the ideal
  // follows the word and says nothing about a difference from the parameters.
  s.ideal = SplitHalf(orvasonic::FirstOrderAllpass(s.freq / fs).c1, low);
  s.quantised = SplitHalf(c, low);
  return s;
}

// Both pointers must have three readable words; the comparison is exact.
bool SameTriple(const int32_t* a, const int32_t* b) {
  return std::equal(a, a + 3, b);
}

void AppendCrossover(const ParamsBlock& params, const CoefsBlock& coefs,
                     std::vector<Section>& out) {
  namespace cw = orvasonic::crossover_word;
  namespace ww = orvasonic::widener_word;
  const auto& p = params.crossover;
  const int32_t* x = coefs.crossover.w;
  const int32_t* w = coefs.widener.w;
  const double fs = p.fs;
  // The merged splits hold copies of other sections' words; their frequency is that section's, or,
  // once the source has changed since the last merge, the one the words themselves give.
  double lower = 0.0;
  // The widener is tried first, then the crossover's own bass split. If neither matches, lower
  // stays 0 and Split works out the frequency.
  if (SameTriple(x + cw::kLowerMerged, w + ww::kLowCorner)) {
    lower = params.widener.lowCorner;
  } else if (SameTriple(x + cw::kLowerMerged, x + cw::kBassSplit)) {
    lower = p.bassSplit;
  }
  const double upper =
      x[cw::kUpperMerged] == w[ww::kHighCornerSplit] ? params.widener.highCorner : 0.0;
  // The only split here taken as a high half and the only one with an enable word; the other three
  // are always listed as enabled.
  out.push_back(Split("crossover high-pass", x[cw::kHighPassSplit], p.highPassFreq, fs, false,
                      x[cw::kHighPassEnable] != 0));
  out.push_back(Split("crossover bass split", x[cw::kBassSplit], p.bassSplit, fs, true, true));
  out.push_back(Split("crossover lower split", x[cw::kLowerMerged], lower, fs, true, true));
  out.push_back(Split("crossover upper split", x[cw::kUpperMerged], upper, fs, true, true));
}

void AppendBass(const ParamsBlock& params, const CoefsBlock& coefs, std::vector<Section>& out) {
  namespace bw = orvasonic::bass_word;
  const auto& p = params.bass;
  const int32_t* w = coefs.bass.w;
  const bool enabled = w[bw::kEnable] != 0;
  // The lower split sits at a quarter of the bass frequency, so 200 Hz gives 50 Hz, but never
  // below the lower limit for split frequencies.
  const double lower = std::max(p.freq * 0.25, orvasonic::kSplitFrequencyLimits.lower.value);
  out.push_back(Split("bass split", w[bw::kSplit], p.freq, p.fs, true, enabled));
  out.push_back(Split("bass lower split", w[bw::kLowerSplit], lower, p.fs, true, enabled));
}

void AppendTreble(const ParamsBlock& params, const CoefsBlock& coefs, std::vector<Section>& out) {
  namespace tw = orvasonic::treble_word;
  const int32_t* w = coefs.treble.w;
  // The treble frequency is not kept in the Params block: the words are all there is.
  out.push_back(
      Split("treble split", w[tw::kSplit], 0.0, params.treble.fs, false, w[tw::kEnable] != 0));
}

// ---- Widener -----------------------------------------------------------------------------------

struct WidenerShelves {
  double cut1;     // dB
  double cut2;     // dB
  double corner2;  // Hz
  bool use1;
  bool use2;
};

// The steps of the widener design that lead to its two shelving cuts, in double precision.
WidenerShelves WidenerShelfDesign(const orvasonic::WidenerParams& p) {
  // Span 0 gives 10 degrees and span 2 gives 20; any other value gives 15.
  const double theta = p.span == 0.0 ? 10.0 : (p.span == 2.0 ? 20.0 : 15.0);
  // The effect reaches its full strength at 2/3 and stays there.
  const double f = std::min(1.5 * p.effect, 1.0);
  const double d = std::sin(theta * orvasonic::kPi / 180.0 * 0.5) * 0.18;
  const double h0 = 2.0 * f / (d + 2.0);
  const double h = h0 * h0;
  // Adding 0.5 before floor rounds to the nearest whole sample. At 48 kHz, 15 degrees gives 3.29,
  // so 3 samples and a second corner of 16000 Hz.
  const double samples = std::floor(d / 343.0 * 1000.0 * p.fs * 0.001 + 0.5);
  // Keeps the division for corner2 away from zero when the delay rounds to no samples.
  const double r = std::max(samples, 1.0);
  WidenerShelves s{-18.0 * h, -36.0 * h, p.fs / r, false, false};
  s.use1 = s.cut1 > 0.05 || s.cut1 < -0.05;
  // The second shelf also needs more than two samples. At 48 kHz, 10 degrees gives 2.2, rounded to
  // 2, so that shelf stays unused however strong the effect is.
  s.use2 = r > 2.0 && s.cut2 < -0.05;
  return s;
}

void AppendWidener(const ParamsBlock& params, const CoefsBlock& coefs, std::vector<Section>& out) {
  namespace ww = orvasonic::widener_word;
  const auto& p = params.widener;
  const int32_t* w = coefs.widener.w;
  const bool enabled = w[ww::kEnable] != 0;
  const WidenerShelves design = WidenerShelfDesign(p);
  const struct {
    const char* name;
    int first;
    double corner;
    double divisor;
    double cut;
    bool used;
  } rows[] = {
      {"widener shelf 1", ww::kShelf1, 230.0, 1.0, design.cut1, design.use1},
      {"widener shelf 2", ww::kShelf2, design.corner2, 10.0, design.cut2, design.use2},
  };
  // An unused shelf is still listed, with a gain of 0 and an identity section as its ideal, so the
  // list has the same two entries for any settings.
  for (const auto& row : rows) {
    Section s;
    s.name = row.name;
    s.kind = SectionKind::kWidenerShelf;
    s.freq = row.corner;
    s.gain = row.used ? row.cut : 0.0;
    s.active = row.used;
    s.enabled = enabled;
    s.ideal = row.used ? orvasonic::DesignWidenerShelf(row.corner, row.divisor, row.cut, p.fs)
                       : orvasonic::kIdentitySection;
    const int32_t* q = w + row.first;
    // A shelf's six words lie side by side with the shift last, unlike the interleaved equaliser
    // words.
    s.words = {q[0], q[1], q[2], q[3], q[4], q[5]};
    s.quantised = DecodeBiquadWords(s.words);
    out.push_back(s);
  }
}

void AppendInputTrim(const CoefsBlock& coefs, std::vector<Section>& out) {
  Section s;
  s.name = "input trim";
  s.kind = SectionKind::kGain;
  // A word of 2^30 gives a factor of 0.5, about -6.02 dB; a zero word gives the -400 dB floor of
  // MagnitudeDb.
  const double g = coefs.inputTrim / kQ31Scale;
  s.gain = MagnitudeDb(g);
  s.active = true;
  s.enabled = true;
  // The trim in dB is not kept in the Params block: its word is all there is.
  s.ideal = {g, 0.0, 0.0, 0.0, 0.0};
  s.quantised = s.ideal;
  out.push_back(s);
}

}  // namespace

// Needs the full name in any case; returns an empty optional for an unknown one.
std::optional<Target> ParseTarget(std::string_view text) {
  for (const TargetNameRow& row : kTargetNames) {
    if (EqualsAscii(text, row.name)) return row.target;
  }
  return std::nullopt;
}

const char* TargetName(Target target) {
  for (const TargetNameRow& row : kTargetNames) {
    if (row.target == target) return row.name;
  }
  return "?";
}

std::optional<Channel> ParseChannel(std::string_view text) {
  if (EqualsAscii(text, "left")) return Channel::kLeft;
  if (EqualsAscii(text, "right")) return Channel::kRight;
  return std::nullopt;
}

const char* ChannelName(Channel channel) {
  return channel == Channel::kRight ? "right" : "left";
}

// Long names for section kinds. SectionKindShortName has a parallel switch, and a kind added to
// one needs its entry in the other, or it shows as "?".
const char* SectionKindName(SectionKind kind) {
  switch (kind) {
    case SectionKind::kPeaking:
      return "peaking";
    case SectionKind::kLowShelf:
      return "low shelf";
    case SectionKind::kHighShelf:
      return "high shelf";
    case SectionKind::kLowPass:
      return "low-pass";
    case SectionKind::kHighPass:
      return "high-pass";
    case SectionKind::kNoSection:
      return "no section";
    case SectionKind::kSplitLow:
      return "split, low half";
    case SectionKind::kSplitHigh:
      return "split, high half";
    case SectionKind::kWidenerShelf:
      return "widener shelf";
    case SectionKind::kGain:
      return "gain";
  }
  return "?";
}

const char* SectionKindShortName(SectionKind kind) {
  switch (kind) {
    case SectionKind::kPeaking:
      return "PK";
    case SectionKind::kLowShelf:
      return "LS";
    case SectionKind::kHighShelf:
      return "HS";
    case SectionKind::kLowPass:
      return "LP";
    case SectionKind::kHighPass:
      return "HP";
    case SectionKind::kNoSection:
      return "-";
    case SectionKind::kSplitLow:
      return "SL";
    case SectionKind::kSplitHigh:
      return "SH";
    case SectionKind::kWidenerShelf:
      return "WS";
    case SectionKind::kGain:
      return "G";
  }
  return "?";
}

// The channel matters only for the equalisers; sections of the other stages are the same for both.
std::vector<Section> SectionsOf(const ParamsBlock& params, const CoefsBlock& coefs, Target target,
                                Channel channel) {
  std::vector<Section> out;
  switch (target) {
    case Target::kEq1:
    case Target::kEq2:
    case Target::kEq3:
      // Takes the equaliser index from the distance to kEq1, so the three equaliser targets must
      // stay consecutive and in order in the enum.
      AppendEqualiser(params, coefs, static_cast<int>(target) - static_cast<int>(Target::kEq1),
                      channel, out);
      break;
    case Target::kBass:
      AppendBass(params, coefs, out);
      break;
    case Target::kTreble:
      AppendTreble(params, coefs, out);
      break;
    case Target::kCrossover:
      AppendCrossover(params, coefs, out);
      break;
    case Target::kWidener:
      AppendWidener(params, coefs, out);
      break;
    case Target::kChain:
      // The chain consists of the input trim followed by each equaliser in turn; bass, treble,
      // crossover and widener are reached only through their own targets.
      AppendInputTrim(coefs, out);
      for (int eq = 0; eq < orvasonic::kEqualiserCount; ++eq) {
        AppendEqualiser(params, coefs, eq, channel, out);
      }
      // While the whole chain is bypassed the signal passes none of its sections.
      if (coefs.bypass != 0) {
        // Clears enabled but leaves active alone, so the band settings stay visible. Other targets
        // do not look at the bypass.
        for (Section& s : out) s.enabled = false;
      }
      break;
  }
  return out;
}

}  // namespace halvo::response
