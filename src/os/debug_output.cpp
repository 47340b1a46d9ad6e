/*
 * Hands every non-null line to whichever writeLine the call table holds at that moment, the
 * system's at first.
 */
#include "os/debug_output.h"

namespace halvo::os {

CallTable<DebugOutputCalls>& DebugOutputCallTable() {
  static CallTable<DebugOutputCalls> table(SystemDebugOutputCalls());
  return table;
}

void WriteDebugLine(const char16_t* line) {
  if (line != nullptr) {
    DebugOutputCallTable().Current().writeLine(line);
  }
}

}  // namespace halvo::os
