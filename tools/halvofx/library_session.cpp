/*
 * Opens a session on the context's library, or returns null when there is no library. The check
 * for a live session comes before Open, so the note describes the state this command found, not
 * the one it creates.
 */
#include "library_session.h"

#include "library.h"
#include "session_state.h"

namespace halvo::halvofx {

std::unique_ptr<LibrarySession> OpenLibrarySession(CommandContext& context, bool announceFresh) {
  HostedLibrary* library = context.Library();
  if (library == nullptr) return nullptr;
  if (announceFresh && !LiveSessionExists()) PrintFreshSessionNote(context.err);
  return LibrarySession::Open({library->Initialize, library->Uninitialize, library->SetParameter},
                              context.err);
}

}  // namespace halvo::halvofx
