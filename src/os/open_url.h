// Handing a web address to the user's browser.
//
// Win32: ShellExecuteW with the "open" verb (shell32.dll).
// POSIX: xdg-open, started without a shell and not waited for; its output goes nowhere.
#pragma once

namespace halvo::os {

// Asks the desktop to open url (ASCII). false when no browser could be asked; whether a browser
// then shows the page is the desktop's business.
[[nodiscard]] bool OpenUrl(const char* url);

}  // namespace halvo::os
