// Command-line options of xolfx, parsed into plain records, and the one-line
// error report every command ends with when something goes wrong.
#pragma once

#include <string>
#include <vector>

#include "tools/xolfx/plugin_session.h"

// Exit codes: a usage error, or a failure while running.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 1;

// Prints "xolfx: <message>" as one line on standard error; returns exitCode.
int failWith(int exitCode, const std::string& message);

struct InfoOptions {
    std::string plugin;
};

struct RenderOptions {
    std::string plugin;
    std::string input;  // PNG, JPEG or YUV4MPEG2 file, "-" for YUV4MPEG2 on standard input; empty: test picture
    int width = 0;      // 0: the input's size, or the default size for the test picture
    int height = 0;
    int depth = 32;     // bits per pixel: 24 or 32 (16 is passed on, for plug-ins to refuse)
    int frames = 0;     // 0: kDefaultFrames, or every frame of a video
    std::vector<ParameterSetting> settings;
    CallPath callPath = CallPath::Copy;
    std::string outDir;  // empty: out/<Name>, or no PNG files when streaming Y4M
    std::string y4m;     // empty: none; "-": standard output
};

struct SheetOptions {
    std::string pluginDir;  // empty: every plug-in the search for names finds
    std::string outDir = "out";
    std::string input;
    int width = 0;
    int height = 0;
    std::vector<int> frames{1, 10, 30};
};

inline constexpr int kDefaultWidth = 640;
inline constexpr int kDefaultHeight = 360;
inline constexpr int kDefaultFrames = 30;

// Each returns false with a one-line message when an argument is wrong.
bool parseInfoOptions(const std::vector<std::string>& args, InfoOptions* options, std::string* error);
bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions* options, std::string* error);
bool parseSheetOptions(const std::vector<std::string>& args, SheetOptions* options, std::string* error);
