// Output files that appear whole or not at all: written under a temporary
// name beside the target and renamed over it once complete.
#pragma once

#include <cstdio>
#include <string>

struct AtomicFile {
    std::string path;
    std::string tempPath;
    FILE* file = nullptr;
};

// Creates the temporary file (and the folders leading to it).
bool openAtomicFile(const std::string& path, AtomicFile* out, std::string* error);
// Closes and renames; on failure the temporary file is removed.
bool commitAtomicFile(AtomicFile* out, std::string* error);
void abandonAtomicFile(AtomicFile* out);

bool writeTextFile(const std::string& path, const std::string& text, std::string* error);
