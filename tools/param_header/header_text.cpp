/*
 * Builds the text of the C header from the library's name table. RenderParameterHeader writes the
 * preamble, one constant per render-set name, then the constants and the computing macro of each
 * band family. HeaderWriter collects the text and remembers the names passed to Define; a repeated
 * name turns ok false, which stops further definitions and makes the result empty.
 */
#include "header_text.h"

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string_view>

#include "params/param_names.h"

namespace halvo::param_header {
namespace {

constexpr std::string_view kMacroPrefix = "HALVOFX_";

// The preamble opens the include guard that kEpilogue closes, so the two must change together.
constexpr std::string_view kPreamble =
    R"(/* Parameter identifiers of the render set (the playback chain) of the Orvasonic Intel Haswell
 * control library: the identifiers HalvoFX_SetParameter takes and the registry values
 * "Param<id>" are named by. Generated from the library's parameter name table when the library is
 * built; edits here are lost.
 *
 * Every render-set name NAME (as `halvofx list` shows it) is the constant HALVOFX_NAME:
 *
 *     HalvoFX_SetParameter(handle, HALVOFX_RNDR_MUTE, 1.0);
 *
 * The names of a band family are also computed from a band and a field, which suits loops over
 * the bands of an equaliser:
 *
 *     HALVOFX_RNDR_BAND(3, HALVOFX_RNDR_BAND_FIELD_GAIN) == HALVOFX_RNDR_BAND3_GAIN
 *
 * The bands of a family run from HALVOFX_<family>_FIRST_BAND to HALVOFX_<family>_LAST_BAND; a
 * field is one of that family's HALVOFX_<family>_FIELD_<field> constants. The macros do not check
 * their arguments: a band or field outside the family gives an identifier of some other
 * parameter, or of none.
 *
 * The header holds preprocessor constants only (unsigned int values) and includes nothing: it
 * compiles alone in C89 and later and in C++98 and later, and may be included before or after
 * OrvasonicIntelHaswell.h.
 */
#ifndef HALVO_PARAMETERS_H
#define HALVO_PARAMETERS_H

)";

constexpr std::string_view kEpilogue = "\n#endif /* HALVO_PARAMETERS_H */\n";

// Returns a view into the caller's text, which must outlive the result. A text made only of c
// becomes empty.
std::string_view WithoutTrailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// Occurrences inside the text stay: _A_B_ stripped of underscores gives A_B.
std::string_view WithoutOuter(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return WithoutTrailing(text, c);
}

// RNDR_BAND + "_" -> RNDR_BAND; RNDR_BAND + "_R_" -> RNDR_BAND_R; RNDR_PROCESS_TIME_SECTION_ +
// "_" -> RNDR_PROCESS_TIME_SECTION.
std::string FamilyName(const params::Family& family) {
  std::string name(WithoutTrailing(family.prefix, '_'));
  const std::string_view separator = WithoutOuter(family.separator, '_');
  if (!separator.empty()) {
    name += '_';
    name += separator;
  }
  return name;
}

// The pieces appended in order. (Also spares GCC 12 at -O3 the "text" + std::string&& it takes for
// an overlapping copy, -Wrestrict.)
std::string Concat(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

std::string Unsigned(uint32_t value) {
  return Concat({std::to_string(value), "u"});
}

class HeaderWriter {
 public:
  // False when the name was defined before.
  bool Define(const std::string& name, const std::string& value) {
    // Tested before any text is added, so a refused name leaves the header text unchanged.
    if (!m_Names.insert(name).second) return false;
    m_sText += "#define ";
    m_sText += name;
    m_sText += ' ';
    m_sText += value;
    m_sText += '\n';
    return true;
  }
  void Comment(std::string_view text) {
    m_sText += "\n/* ";
    m_sText += text;
    m_sText += " */\n";
  }
  // Direct access for the preamble and epilogue; what is appended this way does not pass through
  // the check in Define.
  std::string& Text() { return m_sText; }

 private:
  std::string m_sText;
  std::set<std::string> m_Names;
};

bool WriteFamily(HeaderWriter& out, const params::Family& family) {
  const std::string macro = Concat({kMacroPrefix, FamilyName(family)});
  out.Comment(
      Concat({"Bands ", std::to_string(family.firstBand), " to ", std::to_string(family.lastBand),
              " of ", family.prefix, "<band>", family.separator, "<field>."}));
  bool ok = out.Define(Concat({macro, "_FIRST_BAND"}), Unsigned(family.firstBand)) &&
            out.Define(Concat({macro, "_LAST_BAND"}), Unsigned(family.lastBand));
  for (const params::Field& field : family.fields) {
    // A field without a name would leave the constant ending in _FIELD_, so it is spelled NUMBER.
    const std::string_view fieldName = field.name.empty() ? "NUMBER" : field.name;
    // ok stands first, so after a clash the remaining fields are not defined.
    ok = ok && out.Define(Concat({macro, "_FIELD_", fieldName}), Unsigned(field.offset));
  }
  // The unsigned constants make the whole sum unsigned, as the identifiers are, without casts
  // that C++ hosts' warnings would flag.
  const std::string formula = Concat({"(", Unsigned(family.base), " + ", Unsigned(family.stride),
                                      " * ((band) - ", Unsigned(family.firstBand), ") + (field))"});
  // With base 100, stride 5 and first band 1, the formula reads (100u + 5u * ((band) - 1u) +
  // (field)): band 3 with field 2 gives 100 + 10 + 2 = 112. The brackets around band and field
  // keep an argument such as i + 1 whole.
  return ok && out.Define(Concat({macro, "(band, field)"}), formula);
}

}  // namespace

std::string RenderParameterHeader() {
  HeaderWriter out;
  out.Text() += kPreamble;
  const auto names = params::NamesOfSet(params::kRenderSet);
  bool ok = out.Define("HALVOFX_RENDER_PARAMETER_COUNT", Unsigned(uint32_t(names.size())));
  out.Comment("Every name of the render set, in the table's order.");
  // Single names come before the families, so a family constant that repeats a parameter's name is
  // caught in WriteFamily.
  for (const params::ParamName& name : names) {
    ok = ok && out.Define(Concat({kMacroPrefix, name.narrowName}), Unsigned(name.id));
  }
  for (const params::Family& family : params::FamiliesOfSet(params::kRenderSet)) {
    ok = ok && WriteFamily(out, family);
  }
  if (!ok) return {};
  out.Text() += kEpilogue;
  return out.Text();
}

}  // namespace halvo::param_header
