// The session commands open on the loaded library: the fresh-session note, then one handle.
#pragma once

#include <memory>

#include "command_context.h"
#include "session.h"

namespace halvo::halvofx {

// Loads the library and opens a session, saying on err when it is a fresh one that ends with this
// command (unless the command holds it open itself: announceFresh false). Null after a message.
[[nodiscard]] std::unique_ptr<LibrarySession> OpenLibrarySession(CommandContext& context,
                                                                 bool announceFresh = true);

}  // namespace halvo::halvofx
