// The library's own module, recorded by the library entry point when the library is attached to a
// process, before any export can run. On Windows it is the module handle the loader passes to
// DllMain; on POSIX the address the shared object is loaded at. The string resources and the
// library's own file name are looked up through it.
#pragma once

// Called by the entry point only.
void RecordLibraryModule(void* module) noexcept;

// Null until the entry point has run (never while an export runs).
[[nodiscard]] void* LibraryModule() noexcept;
