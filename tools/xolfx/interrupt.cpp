#include "tools/xolfx/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace {

// A render has a video file and one frame file open at most; a few spare.
constexpr int kSlots = 8;

// Only unlink and write run in the handler, on paths stored in advance.
struct TrackedFile {
    std::atomic<bool> used{false};
    char path[PATH_MAX];
};

TrackedFile gTracked[kSlots];
std::atomic<bool> gStopping{false};
bool gStderrIsTerminal = false;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void onSignal(int signal) {
    if (gStopping.exchange(true)) {
        // Another thread is already cleaning up and will end the process.
        for (;;)
            pause();
    }
    removeUnfinishedFiles();
    // A reader that went away is the normal end of a pipe, not news.
    if (signal != SIGPIPE) {
        // On a terminal, first clear the progress line the cursor stands on.
        const char* text = gStderrIsTerminal ? "\r\033[Kxolfx: interrupted\n" : "xolfx: interrupted\n";
        ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
        (void)ignored;
    }
    // End by the same signal; it is delivered once the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
}

}  // namespace

void installInterruptCleanup() {
    gStderrIsTerminal = isatty(STDERR_FILENO) != 0;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : kSignals) {
        struct sigaction previous;
        if (sigaction(s, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(s, &action, nullptr);
    }
}

int trackUnfinishedFile(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!gTracked[i].used.load(std::memory_order_acquire)) {
            std::memcpy(gTracked[i].path, path.c_str(), path.size() + 1);
            gTracked[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void untrackUnfinishedFile(int slot) {
    if (slot >= 0 && slot < kSlots)
        gTracked[slot].used.store(false, std::memory_order_release);
}

void removeUnfinishedFiles() {
    for (TrackedFile& tracked : gTracked) {
        if (tracked.used.load(std::memory_order_acquire)) {
            unlink(tracked.path);
            tracked.used.store(false, std::memory_order_release);
        }
    }
}
