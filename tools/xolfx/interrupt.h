// Temporary files that must not outlive xolfx: when Ctrl-C, TERM, HUP or a
// broken pipe stops it, they are removed before the process ends, and it then
// ends by that same signal, so the exit status says it was interrupted.
#pragma once

#include <string>

// Installs the handlers (signals ignored at start, as in a background job,
// stay ignored).
void installInterruptCleanup();

// Registers a file to remove if xolfx is stopped; returns its slot, or -1
// when every slot is taken.
int trackUnfinishedFile(const std::string& path);
void untrackUnfinishedFile(int slot);

// Removes every tracked file now, for a failure that ends xolfx early.
void removeUnfinishedFiles();
