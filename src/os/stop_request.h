#pragma once

// Waiting until the user stops a program that holds something open (halvofx hold).
//
// POSIX: SIGINT and SIGTERM are blocked for the calling thread and taken with sigwait, so no
//        handler runs and the wait ends after the signal, with every destructor still to run.
//        Call it before starting other threads (they inherit the blocked set).
// Win32: a console control handler takes Ctrl-C, Ctrl-Break and the console closing, and wakes
//        the waiting thread through an event.

namespace halvo::os {

// Blocks until a stop request arrives and names it ("SIGINT", "SIGTERM", "Ctrl-C", "Ctrl-Break",
// "console closed"); null when waiting is not possible (the request would then end the process).
[[nodiscard]] const char* WaitForStopRequest();

}  // namespace halvo::os
