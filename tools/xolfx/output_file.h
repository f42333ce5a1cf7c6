// Output files. A regular file (or a new path) appears whole or not at all:
// it is written under a temporary name beside it and renamed over it once
// complete. Anything else, a device, a FIFO or a socket, is written in place,
// as a reader on the other end expects. A symlink is followed to its target,
// which the same rule then applies to.
#pragma once

#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;      // the target, with symlinks followed
    std::string tempPath;  // empty when written in place
    FILE* file = nullptr;
    int trackSlot = -1;    // the temporary file's entry for interrupt cleanup
};

// Opens the file, creating the folders leading to a new one.
bool openOutputFile(const std::string& path, OutputFile* out, std::string* error);
// Closes the file and renames the temporary one into place; on failure the
// temporary file is removed.
bool finishOutputFile(OutputFile* out, std::string* error);
// Closes the file; a temporary one is removed.
void abandonOutputFile(OutputFile* out);

bool writeTextFile(const std::string& path, const std::string& text, std::string* error);
