// The C header of parameter identifiers that hosts include (halvo/parameters.h), spelled from the
// library's own name table so that it always names what the library takes.
#pragma once

#include <string>

namespace halvo::param_header {

// The whole header text: a constant per render-set name and a macro per band family, or the empty
// text when two of the generated macro names would coincide.
[[nodiscard]] std::string RenderParameterHeader();

}  // namespace halvo::param_header
