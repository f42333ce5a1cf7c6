// Progress of a render on standard error: the frame count and frames per
// second, redrawn in place on a terminal and every few seconds in a log.
#pragma once

#include <chrono>
#include <string>

struct Progress {
    std::string label;
    int total = 0;  // 0 when the number of frames is not known
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point lastShown;
    bool terminal = false;
    bool shown = false;
};

void startProgress(Progress* progress, const std::string& label, int total);
void showProgress(Progress* progress, int framesDone);
// The closing line: frames, seconds and frames per second.
void finishProgress(Progress* progress, int framesDone);
