/*
 * Turns equaliser profile text into a preset for one of three equalisers and measures how far the
 * engine's result lies from the profile. The text is parsed, each of the first ten filters is
 * mapped to a band, the bands become a flat list of parameter changes, and that list is set on a
 * fresh engine whose sections are compared with the intent. One ImportResult carries the state
 * through these steps, so their order matters: the changes need the bands and the trim, the final
 * difference needs intent and engine sections, and the preset text quotes that difference. A fault
 * returns early with ok still false and no preset text.
 */
#include "profile_import/profile_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/equaliser.h"
#include "engine/parameter_ids.h"
#include "params/param_names.h"
#include "response/biquad_response.h"
#include "response/fresh_engine.h"

namespace halvo::profile_import {
namespace {

using orvasonic::BiquadSection;
using response::Difference;

// Q 0.707 is about 0.0001 away and passes; Q 0.71 is about 0.003 away and is reported as not
// applied.
constexpr double kQTolerance = 0.0005;  // a pass filter's Q this close to 0.7071 is Butterworth

// Rounding of fitted values before they are written: finer than anyone sets a band by hand.
constexpr int kFreqDecimals = 2;  // Hz
constexpr int kGainDecimals = 2;  // dB
constexpr int kQDecimals = 4;

// %g counts significant digits, not decimals: with the default 4, 21609 comes out as 2.161e+04,
// which is why callers pass 5 or 6 for frequencies that may be high.
std::string Fmt(double v, int digits = 4) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, v);
  return buffer;
}

std::string Shortest(double v) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  return error == std::errc() ? std::string(buffer, end) : Fmt(v, 17);
}

std::string At(const Difference& d) {
  return Fmt(d.db, 3) + " dB at " + Fmt(d.freq, 5) + " Hz";
}

// Marks the types of which only frequency, type and on/off reach the preset; their gain and Q are
// not checked against the limits either.
bool IsPass(FilterType type) {
  return type == FilterType::kLowPass || type == FilterType::kHighPass;
}

// firstOrder is passed for the profile's own shelf, which has no Q to show. The band written for
// it is an ordinary shelf and is described without the flag, so its Q appears.
std::string Describe(FilterType type, const BandValues& v, bool firstOrder = false) {
  std::string s = std::string(FilterTypeName(type)) + (firstOrder ? " 6dB" : "") + " Fc " +
                  Fmt(v.freq, 6) + " Hz";
  if (!IsPass(type)) s += " Gain " + Fmt(v.gain, 4) + " dB";
  if (!IsPass(type) && !firstOrder) s += " Q " + Fmt(v.q, 4);
  return s;
}

// v rounded to `decimals` places as a decimal text would hold it, so that the preset shows it
// short.
double Round(double v, int decimals) {
  // Going through text gives the double nearest to the decimal, which Shortest then prints without
  // a tail: 0.43218 at 4 places becomes 0.4322. If the text does not fit the buffer, v is returned
  // unrounded.
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
  double out = v;
  if (n > 0 && n < static_cast<int>(sizeof buffer)) std::from_chars(buffer, buffer + n, out);
  return out;
}

// What lies outside the limits, for the message: "Q 0.18 below 0.4, gain 20 dB above 18 dB".
std::string OutsideLimits(FilterType type, const BandValues& v, const BandLimits& l) {
  // An empty result means that nothing lies outside, and MapFilter relies on that. The comparisons
  // are strict, so a value exactly on a limit counts as inside. Parts come in the order frequency,
  // gain, Q.
  std::vector<std::string> parts;
  if (v.freq < l.minFreq)
    parts.push_back("Fc " + Fmt(v.freq) + " Hz below " + Fmt(l.minFreq) + " Hz");
  if (v.freq > l.maxFreq)
    parts.push_back("Fc " + Fmt(v.freq, 6) + " Hz above " + Fmt(l.maxFreq, 6) + " Hz");
  if (!IsPass(type)) {
    if (v.gain < l.minGain)
      parts.push_back("gain " + Fmt(v.gain) + " dB below " + Fmt(l.minGain) + " dB");
    if (v.gain > l.maxGain)
      parts.push_back("gain " + Fmt(v.gain) + " dB above " + Fmt(l.maxGain) + " dB");
    if (v.q < l.minQ) parts.push_back("Q " + Fmt(v.q) + " below " + Fmt(l.minQ));
    if (v.q > l.maxQ) parts.push_back("Q " + Fmt(v.q) + " above " + Fmt(l.maxQ));
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

double OwnDb(const BiquadSection& s, double f, double fs) {
  return response::MagnitudeDb(response::Evaluate(s, f, fs));
}

// Decides the values written for one filter and says why.
BandMapping MapFilter(const ProfileFilter& filter, int band, double fs,
                      std::vector<Message>& messages) {
  // The limits depend on the rate: 22000 Hz is within them at 48000 Hz but above the top of 21609
  // Hz at 44100 Hz.
  const BandLimits limits = LimitsAt(fs);
  BandMapping m;
  m.band = band;
  m.line = filter.line;
  m.type = filter.type;
  m.active = filter.on;
  // For the pass types this replaces the profile's Q by the only one the engine can give. The
  // filter's own Q still counts, through IntendedSection and the Q check further down.
  m.wanted = {filter.freq, IsPass(filter.type) ? 0.0 : filter.gain,
              IsPass(filter.type) ? kButterworthQ : filter.q};
  const auto say = [&](Severity severity, const std::string& text) {
    messages.push_back({filter.line, severity, text});
  };
  // Limiting works on a copy, so that wanted keeps the unlimited values for the report.
  BandValues clampable = m.wanted;
  if (IsPass(filter.type)) clampable.q = std::clamp(clampable.q, limits.minQ, limits.maxQ);
  m.written = Limited(clampable, limits);
  const std::string prefix = "band " + std::to_string(band) + ": ";
  // An OFF filter still takes up a band and gets limited values, but it is neither fitted nor
  // measured: outsideLimits, fitted and both errors keep their defaults.
  if (!filter.on) {
    say(Severity::kNote, prefix + "inactive, " + Describe(filter.type, m.written));
    return m;
  }
  // Designed from the filter and not from m.wanted, so that a pass filter's own Q and a
  // first-order slope count in the errors below.
  const BiquadSection own = IntendedSection(filter, fs);
  const std::string outside = OutsideLimits(filter.type, m.wanted, limits);
  // A first-order shelf takes the fitting path even with all its values in range, because no band
  // values reproduce its slope.
  m.outsideLimits = !outside.empty() || filter.firstOrder;
  m.limitedError = BandError(filter.type, m.written, own, fs);
  if (m.outsideLimits) {
    BandValues fit = FitWithinLimits(filter.type, m.written, own, fs);
    // Rounding can carry a value that sits on a limit just past it, hence the second limiting. The
    // error is measured after both steps, on the values that would really be written.
    fit = Limited(
        {Round(fit.freq, kFreqDecimals), Round(fit.gain, kGainDecimals), Round(fit.q, kQDecimals)},
        limits);
    const Difference fitError = BandError(filter.type, fit, own, fs);
    // The fit has to be strictly better; on a tie the plainly limited values stay. So writtenError
    // is never larger than limitedError.
    m.fitted = fitError.db < m.limitedError.db;
    if (m.fitted) m.written = fit;
    m.writtenError = m.fitted ? fitError : m.limitedError;
    const std::string why = filter.firstOrder ? ": a 6 dB shelf has no exact section in the engine"
                                              : ": outside the engine's limits (" + outside + ")";
    say(Severity::kWarning,
        prefix + Describe(filter.type, m.wanted, filter.firstOrder) + why +
            "; plain limiting leaves " + At(m.limitedError) +
            (m.fitted ? "; fitted to " : "; the fit does no better, limited to ") +
            Describe(filter.type, m.written) + ", leaving " + At(m.writtenError));
    return m;
  }
  m.writtenError = m.limitedError;
  // Reached only with the frequency in range. A low-pass with Q 2 is 1.29 away from Butterworth,
  // so it gets the warning, and writtenError shows what the missing resonance costs.
  if (IsPass(filter.type) && std::abs(filter.q - kButterworthQ) > kQTolerance) {
    say(Severity::kWarning, prefix + Describe(filter.type, m.written) + ": Q " + Fmt(filter.q) +
                                " not applied (the engine's low- and high-pass sections are "
                                "Butterworth, Q 0.7071), leaving " +
                                At(m.writtenError));
    return m;
  }
  say(Severity::kNote, prefix + Describe(filter.type, m.written));
  return m;
}

// The name becomes the key of the preset line. An id that the render set does not hold gives an
// empty name, so the ids from IdsOf must belong to that set.
const char* RenderName(uint32_t id) {
  for (const params::ParamName& p : params::NamesOfSet(params::kRenderSet)) {
    if (p.id == id) return p.narrowName;
  }
  return "";
}

// Where the parameters of one equaliser start. Bands follow in steps of ten, so band 3 of EQ2
// starts at 45 + 20 = 65. The starts of EQ1 and EQ2 interleave: 40, 45, 50, 55.
struct EqualiserIds {
  uint32_t enable;
  uint32_t bandBase;
  uint32_t rightBase;  // 0 for an equaliser without a right-channel set
};

// Any number other than 2 or 3 gives EQ1, so the range has to be checked before, as ImportProfile
// does.
EqualiserIds IdsOf(int equaliser) {
  switch (equaliser) {
    case 2:
      return {orvasonic::param::kEq2Active, 45, 0};
    case 3:
      return {orvasonic::param::kEq3Active, 345, 0};
    default:
      return {orvasonic::param::kEq1Active, 40, 340};
  }
}

// The order of these calls is the order of the preset's lines and of the settings made on the
// measuring engine.
void AddChange(std::vector<PresetChange>& changes, uint32_t id, double value) {
  changes.push_back({id, RenderName(id), value});
}

// Every band is written so that the preset alone decides the equaliser: the unused ones off. Both
// channel sets of EQ1 are written, so both channels get the band in and out of discrete mode.
std::vector<PresetChange> ChangesOf(const ImportResult& r, int equaliser) {
  const EqualiserIds ids = IdsOf(equaliser);
  std::vector<PresetChange> changes;
  AddChange(changes, orvasonic::param::kInputTrim, r.inputTrim);
  AddChange(changes, ids.enable, 1);
  // Runs over all bands of the equaliser, not only the imported ones, so that a band left on by an
  // earlier preset is switched off.
  for (int k = 0; k < orvasonic::kEqBandCount; ++k) {
    for (uint32_t base : {ids.bandBase, ids.rightBase}) {
      // EQ2 and EQ3 have no right-channel set; without this skip, ids counted from 0 would be
      // written.
      if (base == 0) continue;
      const uint32_t first = base + 10u * static_cast<uint32_t>(k);
      const auto field = [&](orvasonic::BandField f) { return first + static_cast<uint32_t>(f); };
      if (k < static_cast<int>(r.bands.size())) {
        const BandMapping& b = r.bands[static_cast<size_t>(k)];
        AddChange(changes, field(orvasonic::BandField::kType), static_cast<double>(b.type));
        AddChange(changes, field(orvasonic::BandField::kFreq), b.written.freq);
        // Gain and Q of a pass band are left out, so the preset does not touch whatever those
        // parameters hold.
        if (!IsPass(b.type)) {
          AddChange(changes, field(orvasonic::BandField::kGain), b.written.gain);
          AddChange(changes, field(orvasonic::BandField::kQ), b.written.q);
        }
        // Comes after the band's other values, so a band that was off is switched on with its new
        // values already set.
        AddChange(changes, field(orvasonic::BandField::kActive), b.active ? 1 : 0);
      } else {
        AddChange(changes, field(orvasonic::BandField::kActive), 0);
      }
    }
  }
  return changes;
}

// A line break in the source name would end the comment line and let the rest be read as preset
// content. Bytes from 0x80 up are kept, so UTF-8 names stay whole.
std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  return out;
}

// Needs bands, changes and final to be complete, since the head of the text quotes the band count
// and the measured difference.
std::string PresetTextOf(const ImportResult& r, const ImportOptions& options) {
  std::string text = "# Parametric equaliser profile";
  if (!options.source.empty()) text += " " + Printable(options.source);
  text += ", imported into EQ" + std::to_string(options.equaliser) + " at " + Fmt(options.fs, 6) +
          " Hz\n# " + std::to_string(r.bands.size()) + " bands; the engine's words land within " +
          At(r.final) + " of the profile\n";
  // The next imported band whose comment is due. It moves on at each match, so each band gets one
  // comment; the right-channel ids of EQ1 start at 340 and cannot match, as the left ones looked
  // for end at 130.
  size_t band = 0;
  const uint32_t firstBandId = IdsOf(options.equaliser).bandBase;
  for (const PresetChange& c : r.changes) {
    // A comment before each imported band's first line names the profile line it comes from.
    if (band < r.bands.size() && c.id == firstBandId + 10u * static_cast<uint32_t>(band)) {
      const BandMapping& b = r.bands[band];
      text += "# band " + std::to_string(b.band) + " from line " + std::to_string(b.line) + ": " +
              (b.active ? "" : "inactive, ") + Describe(b.type, b.written) + "\n";
      ++band;
    }
    text += c.name + " = " + Shortest(c.value) + "\n";
  }
  return text;
}

}  // namespace

// Adding dB is multiplying magnitudes, so the sum is the response of the filters in series. The
// preamp goes in uncut, which keeps a positive one visible in the final difference.
double IntendedDb(const ImportResult& result, double f, double fs) {
  double db = result.intentGainDb;
  for (const BiquadSection& s : result.intent) db += OwnDb(s, f, fs);
  return db;
}

// Expects result.engine as ImportProfile leaves it, with the trim and the target equaliser only.
double EngineDb(const ImportResult& result, double f, double fs) {
  return response::MagnitudeDb(response::CascadeAt(result.engine, true, f, fs));
}

response::Plot PlotOfImport(const ImportResult& result, double fs, const std::vector<double>& grid,
                            const std::string& source) {
  response::Plot plot;
  plot.title = "Import of " + Printable(source);
  plot.subtitle = "fs " + Fmt(fs, 6) + " Hz; the engine's words land within " + At(result.final) +
                  " of the profile";
  plot.freq = grid;
  // Element 0 is the input trim, which gets no curve of its own; the bands start at 1.
  for (size_t i = 1; i < result.engine.size(); ++i) {
    const response::Section& s = result.engine[i];
    if (!s.active || !s.enabled) continue;
    response::PlotCurve curve{
        "band-" + std::to_string(s.band),
        "band " + std::to_string(s.band) + ": " + response::DescribeSection(s),
        {},
        false,
        false};
    for (double f : grid) curve.db.push_back(OwnDb(s.quantised, f, fs));
    plot.curves.push_back(std::move(curve));
  }
  // The two flags at the end are thick and dashed. Both curves are added after the bands, so with
  // seven active bands they are curves 7 and 8.
  response::PlotCurve engine{"engine", "the engine's words, trim included", {}, true, false};
  response::PlotCurve intent{"intent", "the profile's intent, preamp included", {}, true, true};
  for (double f : grid) {
    engine.db.push_back(EngineDb(result, f, fs));
    intent.db.push_back(IntendedDb(result, f, fs));
  }
  plot.curves.push_back(std::move(engine));
  plot.curves.push_back(std::move(intent));
  return plot;
}

std::string DescribeMessage(const Message& message) {
  const std::string head = message.line == 0 ? "" : std::to_string(message.line) + ": ";
  return head + SeverityName(message.severity) + ": " + message.text;
}

ImportResult ImportProfile(std::string_view text, const ImportOptions& options) {
  ImportResult r;
  // Checked first because IdsOf would take a wrong number for EQ1 and the section offset further
  // down would be wrong.
  if (options.equaliser < 1 || options.equaliser > orvasonic::kEqualiserCount) {
    r.fault = "no equaliser " + std::to_string(options.equaliser) + " (1, 2 or 3)";
    return r;
  }
  // Written as a negated range so that NaN, for which every comparison is false, is refused too.
  if (!(options.fs >= 8000.0 && options.fs <= 384000.0)) {
    r.fault = "sample rate " + Fmt(options.fs) + " Hz outside 8000 ... 384000 Hz";
    return r;
  }
  Profile profile = ParseProfile(text);
  if (!profile.ok) {
    r.fault = profile.fault;
    return r;
  }
  // Taken over before the next check, so that a profile with nothing importable still reports what
  // was wrong with its lines.
  r.messages = std::move(profile.messages);
  if (profile.filters.empty() && !profile.hasPreamp) {
    r.fault = "nothing importable: no filter and no preamp";
    return r;
  }
  const double fs = options.fs;
  // Filters take bands in file order, and OFF ones use up a band too. The intent gets every ON
  // filter, even past the last band, so what is left out shows in the final difference.
  for (const ProfileFilter& f : profile.filters) {
    if (f.on) r.intent.push_back(IntendedSection(f, fs));
    if (r.bands.size() < static_cast<size_t>(orvasonic::kEqBandCount)) {
      r.bands.push_back(MapFilter(f, static_cast<int>(r.bands.size()) + 1, fs, r.messages));
      continue;
    }
    const BiquadSection own = IntendedSection(f, fs);
    // Compared with a flat 0 dB, since leaving a filter out loses its whole response: a 2 dB bell
    // leaves about 2 dB at its centre.
    const Difference left = response::LargestDifference([&](double x) { return OwnDb(own, x, fs); },
                                                        [](double) { return 0.0; }, fs);
    r.messages.push_back({f.line, f.on ? Severity::kWarning : Severity::kNote,
                          "more than " + std::to_string(orvasonic::kEqBandCount) +
                              " filters: left out" +
                              (f.on ? ", leaving " + At(left) : " (it was OFF)")});
  }
  r.preamp = profile.preamp;
  r.intentGainDb = profile.preamp;
  // The trim can only cut: a preamp of -6.4 dB is written as it is, one of 3 dB as 0.
  r.inputTrim = std::min(profile.preamp, 0.0);
  if (profile.preamp > 0.0) {
    r.messages.push_back(
        {0, Severity::kWarning,
         "positive preamp +" + Fmt(profile.preamp) +
             " dB cannot be applied: the input trim saturates at 0 dB; written as 0 dB, so the "
             "profile plays " +
             Fmt(profile.preamp) +
             " dB below its intent (the equivalent cut: lower the rest of "
             "the listening chain by " +
             Fmt(profile.preamp) + " dB, for example RNDR_TRIM_INPUT = -" + Fmt(profile.preamp) +
             " in the presets used beside this one, or raise the volume by as much)"});
  }
  r.changes = ChangesOf(r, options.equaliser);
  // The same changes in the same order as in the preset text, so the words measured are those the
  // preset produces. One refused change ends the import.
  response::FreshEngine engine(fs);
  for (const PresetChange& c : r.changes) {
    if (!engine.Set(c.id, c.value)) {
      r.fault = "the engine does not take " + c.name;
      return r;
    }
  }
  r.engine = response::SectionsOf(engine.Params(), engine.Coefs(), response::Target::kChain,
                                  response::Channel::kLeft);
  // The chain's trim and the target equaliser only: the fresh engine's other equalisers are flat.
  const size_t first = 1 + static_cast<size_t>(options.equaliser - 1) * orvasonic::kEqBandCount;
  // Sections come as the trim followed by the bands of each equaliser in turn: with ten bands, EQ2
  // takes elements 11 to 20. Afterwards element 0 is the trim and element k is band k, as EngineDb
  // and PlotOfImport expect.
  std::vector<response::Section> target{r.engine[0]};
  target.insert(target.end(), r.engine.begin() + static_cast<std::ptrdiff_t>(first),
                r.engine.begin() + static_cast<std::ptrdiff_t>(first + orvasonic::kEqBandCount));
  r.engine = std::move(target);
  r.final = response::LargestDifference([&](double f) { return IntendedDb(r, f, fs); },
                                        [&](double f) { return EngineDb(r, f, fs); }, fs);
  r.messages.push_back({0, Severity::kNote,
                        "the engine's words for the preset land within " + At(r.final) +
                            " of the profile's intent (" + Fmt(response::kCompareFromHz) +
                            " Hz to " + Fmt(std::min(response::kCompareToHz, fs / 2), 6) + " Hz)"});
  std::stable_sort(r.messages.begin(), r.messages.end(), [](const Message& a, const Message& b) {
    const auto key = [](uint32_t line) { return line == 0 ? UINT32_MAX : line; };
    return key(a.line) < key(b.line);
  });
  // Comes last because it quotes r.final.
  r.presetText = PresetTextOf(r, options);
  r.ok = true;
  return r;
}

}  // namespace halvo::profile_import
