/*
 * Writes output files so that a regular file appears only once it is complete. openOutputFile
 * resolves symlinks and, for a regular or new path, writes to "<target>.tmp-<pid>", which is
 * registered for interrupt cleanup. finishOutputFile flushes, closes and renames that file over
 * the target. abandonOutputFile closes and deletes it. An existing path that is not a regular file
 * is opened directly with no temporary name. Each successful open ends in finishOutputFile or
 * abandonOutputFile, and both release the cleanup slot.
 */
#include "tools/xolfx/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "tools/xolfx/interrupt.h"

namespace fs = std::filesystem;

namespace {

// The path with every symlink along the chain followed, so that the rename
// replaces the file a link points at and leaves the link itself alone.
bool followLinks(const std::string& path, std::string* target, std::string* error) {
    fs::path current = path;
    // At most 40 hops, after which the ELOOP message is given, so a link cycle cannot loop
    // forever.
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        // symlink_status does not follow the link. A missing path is not a symlink, so a dangling
        // chain ends at its final name, which becomes the new file.
        if (!fs::is_symlink(fs::symlink_status(current, ec))) {
            *target = current.lexically_normal().string();
            return true;
        }
        const fs::path next = fs::read_symlink(current, ec);
        if (ec || hops == 40) {
            *error = path + ": cannot follow the link: " + (ec ? ec.message() : std::strerror(ELOOP));
            return false;
        }
        // A relative link target counts from the link's own folder: out/a pointing to b resolves
        // to out/b.
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
}

// For an existing path that is not a regular file. A folder is refused. Anything else is opened
// for writing as it is, and tempPath stays empty so finishOutputFile skips the rename.
bool openInPlace(const std::string& path, const struct stat& info, OutputFile* out, std::string* error) {
    if (S_ISDIR(info.st_mode)) {
        *error = path + ": is a folder, not a file";
        return false;
    }
    out->path = path;
    out->file = std::fopen(path.c_str(), "wb");
    if (!out->file) {
        *error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

bool openOutputFile(const std::string& path, OutputFile* out, std::string* error) {
    *out = OutputFile{};
    struct stat info;
    // stat follows symlinks, so a link to a FIFO is opened in place through the link. Any error
    // other than ENOENT stops here.
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return openInPlace(path, info, out, error);
    } else if (errno != ENOENT) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // A regular file or a new one (a dangling link names a new one).
    if (!followLinks(path, &out->path, error))
        return false;
    std::error_code ec;
    const fs::path parent = fs::path(out->path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    if (ec) {
        *error = parent.string() + ": cannot create the folder: " + ec.message();
        return false;
    }
    // The process id in the name keeps two xolfx runs aimed at the same target from sharing one
    // temporary file.
    out->tempPath = out->path + ".tmp-" + std::to_string(getpid());
    // The file is registered before it is created, so a signal between fopen and rename still
    // removes it. With no free slot, nothing is created.
    out->trackSlot = trackUnfinishedFile(out->tempPath);
    if (out->trackSlot < 0) {
        *error = out->tempPath + ": too many files open at once";
        return false;
    }
    out->file = std::fopen(out->tempPath.c_str(), "wb");
    if (!out->file) {
        *error = out->tempPath + ": cannot create: " + std::strerror(errno);
        untrackUnfinishedFile(out->trackSlot);
        return false;
    }
    return true;
}

bool finishOutputFile(OutputFile* out, std::string* error) {
    // errno is cleared so that a flush error is told apart from one left over. If the flush set
    // none, the message uses fclose's errno. The file is closed even after a failed flush.
    errno = 0;
    bool written = std::fflush(out->file) == 0 && !std::ferror(out->file);
    int savedErrno = errno;
    written = std::fclose(out->file) == 0 && written;
    out->file = nullptr;
    if (!written) {
        *error = out->path + ": write failed: " + std::strerror(savedErrno ? savedErrno : errno);
        abandonOutputFile(out);
        return false;
    }
    // A file written in place has nothing to rename.
    if (out->tempPath.empty())
        return true;
    if (std::rename(out->tempPath.c_str(), out->path.c_str()) != 0) {
        *error = out->path + ": cannot rename the finished file into place: " + std::strerror(errno);
        abandonOutputFile(out);
        return false;
    }
    // After the rename the temporary name no longer exists, so its slot is freed for the next
    // file.
    untrackUnfinishedFile(out->trackSlot);
    out->trackSlot = -1;
    return true;
}

void abandonOutputFile(OutputFile* out) {
    if (out->file)
        std::fclose(out->file);
    out->file = nullptr;
    // Only a temporary file is deleted; a device or FIFO written in place is left alone.
    if (!out->tempPath.empty())
        std::remove(out->tempPath.c_str());
    untrackUnfinishedFile(out->trackSlot);
    out->trackSlot = -1;
}

bool writeTextFile(const std::string& path, const std::string& text, std::string* error) {
    OutputFile out;
    if (!openOutputFile(path, &out, error))
        return false;
    // A short write sets the stream's error flag, which finishOutputFile checks with ferror and
    // reports.
    std::fwrite(text.data(), 1, text.size(), out.file);
    return finishOutputFile(&out, error);
}
