// Where xolfx finds a plug-in given by name: in the folders of the
// environment variable XOLFX_PLUGIN_PATH (colon-separated), then in one
// folder of its own. An xolfx in a build tree looks in that tree's plug-in
// folder; an installed xolfx looks in <prefix>/lib/freeframe beside its
// <prefix>/bin.
#pragma once

#include <string>
#include <vector>

inline constexpr char kPluginPathVariable[] = "XOLFX_PLUGIN_PATH";

// The folders in search order; they need not exist.
std::vector<std::string> pluginSearchFolders();

// A path to a file is taken as it stands; a bare name (".so" optional) is
// looked up in the search folders. False with a message naming the folders.
bool findPlugin(const std::string& nameOrPath, std::string* path, std::string* error);

// "a", "a and b", "a, b and c": folders for a message.
std::string folderList(const std::vector<std::string>& folders);
