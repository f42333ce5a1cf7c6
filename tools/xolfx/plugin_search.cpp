#include "tools/xolfx/plugin_search.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

// Where the build tree and the installed plug-ins lie as seen from the folder
// of the xolfx binary, worked out when it was built.
#if !defined(XOLFX_BUILD_TREE_FROM_BIN) || !defined(XOLFX_BUILD_PLUGINS_FROM_BIN) || \
    !defined(XOLFX_INSTALLED_PLUGINS_FROM_BIN)
#error "the plug-in folders relative to the xolfx binary must be defined"
#endif

namespace fs = std::filesystem;

std::vector<std::string> pluginSearchFolders() {
    std::vector<std::string> folders;
    if (const char* variable = std::getenv(kPluginPathVariable)) {
        const std::string list = variable;
        for (size_t start = 0; start <= list.size();) {
            const size_t colon = std::min(list.find(':', start), list.size());
            if (colon > start)
                folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    std::error_code ec;
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    if (ec || bin.empty())
        return folders;
    // A build tree is known by its CMake cache; an installed xolfx has none.
    // Each looks only where its own plug-ins are put.
    const bool inBuildTree = fs::exists(bin / XOLFX_BUILD_TREE_FROM_BIN / "CMakeCache.txt", ec);
    folders.push_back(
        (bin / (inBuildTree ? XOLFX_BUILD_PLUGINS_FROM_BIN : XOLFX_INSTALLED_PLUGINS_FROM_BIN)).lexically_normal().string());
    return folders;
}

bool findPlugin(const std::string& nameOrPath, std::string* path, std::string* error) {
    std::error_code ec;
    if (nameOrPath.find('/') != std::string::npos || fs::exists(nameOrPath, ec)) {
        *path = nameOrPath;
        return true;
    }
    const bool hasSuffix = nameOrPath.size() > 3 && nameOrPath.compare(nameOrPath.size() - 3, 3, ".so") == 0;
    const std::string file = hasSuffix ? nameOrPath : nameOrPath + ".so";
    const std::vector<std::string> folders = pluginSearchFolders();
    for (const std::string& folder : folders) {
        if (fs::is_regular_file(fs::path(folder) / file, ec)) {
            *path = (fs::path(folder) / file).string();
            return true;
        }
    }
    *error = "no plug-in " + file + " in " + folderList(folders) + "; give its path, or add its folder to " +
             kPluginPathVariable;
    return false;
}

std::string folderList(const std::vector<std::string>& folders) {
    std::string text;
    for (size_t i = 0; i < folders.size(); ++i)
        text += (i == 0 ? "" : i + 1 == folders.size() ? " and " : ", ") + folders[i];
    return text.empty() ? "no folder" : text;
}
