// Whether other clients wait for the session lock that this thread holds: the POSIX session
// lock's word to waits made inside a turn (the device channel's wait for an answer), which are
// then on every waiting client's path.
#pragma once

namespace halvo::os::posix {

// True while this thread holds a session lock (os/session_lock.h) and another client has taken a
// ticket after it. A hint read at the moment of the call; false on a thread that holds no lock.
[[nodiscard]] bool OthersWaitForHeldTurn();

}  // namespace halvo::os::posix
