// The demo: every plug-in of a folder at its defaults, as one contact sheet
// and an index page.
#pragma once

#include <string>
#include <vector>

#include "tools/xolfx/cli.h"
#include "tools/xolfx/plugin_session.h"

struct SheetEntry {
    std::string path;
    PluginIdentity identity;
    std::vector<std::string> frameFiles;  // relative to the output folder, one per sheet frame
    std::string error;                    // what failed, when the plug-in could not render
};

struct SheetRun {
    SheetOptions options;
    int width = 0;
    int height = 0;
    std::string inputName;  // the picture's file, or empty for the test picture
    std::string pluginFolders;  // where the plug-ins were looked for, for messages
    std::vector<SheetEntry> entries;
};

// The page out/index.html.
std::string sheetPage(const SheetRun& run);
