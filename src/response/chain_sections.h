// The second-order sections of the render chain, read from the engine's Params and Coefs blocks:
// for each section, the words decoded as the DSP module applies them (quantised) and the same
// section designed in double precision from the Params values with the engine's own design
// formulas (ideal).
//
// The blocks are the caller's: the live shared section, a freshly initialised engine, or one that a
// preset was applied to. Nothing here changes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fixed_point.h"
#include "engine/state_blocks.h"

namespace halvo::response {

enum class Target { kEq1, kEq2, kEq3, kBass, kTreble, kCrossover, kWidener, kChain };
enum class Channel { kLeft, kRight };

// "eq1", "eq2", "eq3", "bass", "treble", "crossover", "widener", "chain" (ASCII case ignored).
[[nodiscard]] std::optional<Target> ParseTarget(std::string_view text);
[[nodiscard]] const char* TargetName(Target target);
// "left", "right" (ASCII case ignored).
[[nodiscard]] std::optional<Channel> ParseChannel(std::string_view text);
[[nodiscard]] const char* ChannelName(Channel channel);

enum class SectionKind {
  kPeaking,
  kLowShelf,
  kHighShelf,
  kLowPass,
  kHighPass,
  kNoSection,     // an equaliser band whose type names no section: passes the signal unchanged
  kSplitLow,      // low half (1 + A) / 2 of a first-order all-pass split
  kSplitHigh,     // high half (1 - A) / 2 of a first-order all-pass split
  kWidenerShelf,  // one of the widener's two shelving cuts
  kGain,          // a plain gain word (the input trim)
};
// "peaking", "low shelf", ...; short forms "PK", "LS", "HS", "LP", "HP", "-", "SL", "SH", "WS",
// "G".
[[nodiscard]] const char* SectionKindName(SectionKind kind);
[[nodiscard]] const char* SectionKindShortName(SectionKind kind);

inline constexpr double kNoValue = -1.0;  // a field that the kind does not have (freq, gain, q)

struct Section {
  std::string name;  // "EQ1 band 3", "bass split", "input trim", ...
  int band = 0;      // 1 ... 10 for an equaliser band, else 0
  SectionKind kind = SectionKind::kNoSection;
  double freq = kNoValue;  // Hz, as stored in the Params block (or as the words give it)
  double gain = 0.0;       // dB; 0 for kinds without a gain
  double q = kNoValue;
  bool active = false;   // the section's own switch (an equaliser band's active field)
  bool enabled = false;  // in the signal path: the switch of the section it belongs to is on
  orvasonic::BiquadSection ideal = orvasonic::kIdentitySection;
  orvasonic::BiquadSection quantised = orvasonic::kIdentitySection;
  orvasonic::BiquadWords words{};  // the words decoded (zero for split and gain sections)
  // An equaliser band in discrete mode whose shift word (the one the DSP module applies to both
  // channels) differs from the shift this channel's own section was quantised with: its quantised
  // numerator is scaled by the wrong power of two.
  bool shiftMismatch = false;
};

// The sections of `target` for `channel`, in signal order. The equalisers give their ten bands
// (each enabled while its equaliser's enable word is non-zero), the bass enhancer, treble enhancer
// and crossover the first-order halves of their all-pass splits, the widener its two shelving
// cuts, and the chain the input trim followed by the three equalisers (none of them enabled while
// the bypass flag is set). The mute flag is not a section: callers that show the chain say it.
[[nodiscard]] std::vector<Section> SectionsOf(const orvasonic::ParamsBlock& params,
                                              const orvasonic::CoefsBlock& coefs, Target target,
                                              Channel channel);

}  // namespace halvo::response
