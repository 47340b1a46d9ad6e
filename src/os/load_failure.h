#pragma once

// Why the last load of a dynamic library (dynamic_library.h) on this thread failed, in the
// loader's words, for messages: "/x/lib.so: cannot open shared object file: No such file or
// directory", "The specified module could not be found. (error 126)". Ask right after the failed
// load: any later loader call may replace the reason. Empty when the loader gives none.

#include <string>

namespace halvo::os {

[[nodiscard]] std::string LastLoadFailure();

}  // namespace halvo::os
