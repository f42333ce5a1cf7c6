/*
 * Splits the comma-separated build macro into plug-in names and loads each named plug-in at most
 * once per process, keeping every loaded record in one map guarded by a mutex.
 */
#include "tests/robustness/listed_plugins.h"

#include <map>
#include <mutex>
#include <sstream>

#ifndef XOL_ROBUSTNESS_PLUGINS
#error "XOL_ROBUSTNESS_PLUGINS must list the built plug-ins, separated by commas"
#endif

std::vector<std::string> listedPlugins() {
    std::vector<std::string> names;
    std::istringstream list(XOL_ROBUSTNESS_PLUGINS);
    for (std::string name; std::getline(list, name, ',');)
        if (!name.empty())
            names.push_back(name);
    return names;
}

const LoadedPlugin& listedPlugin(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, LoadedPlugin> loaded;
    std::lock_guard<std::mutex> hold(lock);
    // operator[] adds an empty record on first use; an entry whose plugMain is still null is
    // loaded again on the next call.
    LoadedPlugin& plugin = loaded[name];
    if (!plugin.plugMain) {
        std::string error;
        if (!loadPlugin(pluginPath(name), &plugin, &error))
            ADD_FAILURE() << error;
    }
    return plugin;
}
