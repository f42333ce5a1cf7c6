/*
 * Reports render progress on standard error. startProgress records the label, the total, the start
 * time and whether standard error is a terminal. showProgress is called after each frame and
 * prints at most every 0.25 s on a terminal, rewriting one line with "\r", or every 5 s otherwise,
 * one line each. finishProgress prints the closing summary and, on a terminal, clears what is left
 * of the progress line.
 */
#include "tools/xolfx/progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void printCount(const Progress& progress, int framesDone, const char* end) {
    const double seconds = secondsSince(progress.start);
    // Guards against zero elapsed time, which would otherwise divide by zero.
    const double fps = seconds > 0 ? framesDone / seconds : 0.0;
    if (progress.total > 0)
        std::fprintf(stderr, "xolfx: %s: frame %d of %d, %.1f fps%s", progress.label.c_str(), framesDone,
                     progress.total, fps, end);
    else
        std::fprintf(stderr, "xolfx: %s: frame %d, %.1f fps%s", progress.label.c_str(), framesDone, fps, end);
    std::fflush(stderr);
}

}  // namespace

void startProgress(Progress* progress, const std::string& label, int total) {
    progress->label = label;
    progress->total = total;
    progress->start = progress->lastShown = std::chrono::steady_clock::now();
    progress->terminal = isatty(STDERR_FILENO) != 0;
    progress->shown = false;
}

void showProgress(Progress* progress, int framesDone) {
    // lastShown starts at the start time, so nothing prints before the first interval has passed.
    // A render that takes 0.1 s shows only the closing line.
    const double interval = progress->terminal ? 0.25 : 5.0;
    if (secondsSince(progress->lastShown) < interval)
        return;
    progress->lastShown = std::chrono::steady_clock::now();
    progress->shown = true;
    printCount(*progress, framesDone, progress->terminal ? "\r" : "\n");
}

void finishProgress(Progress* progress, int framesDone) {
    const double seconds = secondsSince(progress->start);
    const double fps = seconds > 0 ? framesDone / seconds : 0.0;
    std::fprintf(stderr, "xolfx: %s: %d frame%s in %.2f s, %.1f fps%s\n", progress->label.c_str(), framesDone,
                 framesDone == 1 ? "" : "s", seconds, fps, progress->terminal ? "\033[K" : "");
    std::fflush(stderr);
}
