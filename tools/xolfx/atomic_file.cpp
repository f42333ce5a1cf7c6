/*
 * Writes a file under a temporary name beside the target and renames it over the target once
 * complete, so readers see either the old file or the whole new one. openAtomicFile creates the
 * folders and the temporary file. The caller writes through file, then ends with commitAtomicFile
 * (flush, close, rename) or abandonAtomicFile (close, delete); both leave file null. writeTextFile
 * runs that whole sequence for one string.
 */
#include "tools/xolfx/atomic_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

bool openAtomicFile(const std::string& path, AtomicFile* out, std::string* error) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    if (ec) {
        *error = parent.string() + ": cannot create the folder: " + ec.message();
        return false;
    }
    out->path = path;
    // The process id in the name keeps two runs writing the same target from sharing one temporary
    // file; out/a.png from process 4242 is written as out/a.png.tmp-4242.
    out->tempPath = path + ".tmp-" + std::to_string(getpid());
    out->file = std::fopen(out->tempPath.c_str(), "wb");
    if (!out->file) {
        *error = out->tempPath + ": cannot create: " + std::strerror(errno);
        return false;
    }
    return true;
}

bool commitAtomicFile(AtomicFile* out, std::string* error) {
    bool written = std::fflush(out->file) == 0 && !std::ferror(out->file);
    // errno is saved after the flush because fclose may overwrite it; when the flush set it, that
    // is the error reported.
    int savedErrno = errno;
    // fclose runs even when the flush failed, so the handle is released either way; its result is
    // combined with the flush's.
    written = std::fclose(out->file) == 0 && written;
    out->file = nullptr;
    if (!written) {
        *error = out->path + ": write failed: " + std::strerror(savedErrno ? savedErrno : errno);
        std::remove(out->tempPath.c_str());
        return false;
    }
    // rename replaces an existing target in one step, and only after the data is flushed and
    // closed.
    if (std::rename(out->tempPath.c_str(), out->path.c_str()) != 0) {
        *error = out->path + ": cannot rename the finished file into place: " + std::strerror(errno);
        std::remove(out->tempPath.c_str());
        return false;
    }
    return true;
}

void abandonAtomicFile(AtomicFile* out) {
    if (out->file)
        std::fclose(out->file);
    out->file = nullptr;
    if (!out->tempPath.empty())
        std::remove(out->tempPath.c_str());
}

bool writeTextFile(const std::string& path, const std::string& text, std::string* error) {
    AtomicFile out;
    if (!openAtomicFile(path, &out, error))
        return false;
    std::fwrite(text.data(), 1, text.size(), out.file);
    return commitAtomicFile(&out, error);
}
