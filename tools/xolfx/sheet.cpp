// xolfx sheet: the demo. Renders every plug-in of a folder at its defaults
// and writes sheet.png, index.html and the frames they show.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/xolfx/commands.h"
#include "tools/xolfx/image.h"
#include "tools/xolfx/output_file.h"
#include "tools/xolfx/plugin_search.h"
#include "tools/xolfx/progress.h"
#include "tools/xolfx/sheet.h"

namespace {

// File names that start with this prefix are left out of the sheet; addPlugins checks it with
// rfind at position 0, which matches only a prefix.
constexpr char kTestPrefix[] = "XolTest";
// Pixels between the thumbnails and around the edge of the contact sheet.
constexpr int kGap = 8;

namespace fs = std::filesystem;

// Adds the folder's plug-ins whose file names are not taken yet.
void addPlugins(const fs::path& folder, std::vector<std::string>* paths) {
    // With an error code, a folder that cannot be opened gives an end iterator at once, so it adds
    // nothing and throws nothing.
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(folder, ec)) {
        const std::string name = file.path().filename().string();
        // Names are compared by file name, not by full path, so a plug-in already added from an
        // earlier search folder hides one of the same name in a later folder.
        const bool taken = std::any_of(paths->begin(), paths->end(), [&](const std::string& path) {
            return fs::path(path).filename() == name;
        });
        if (file.path().extension() == ".so" && name.rfind(kTestPrefix, 0) != 0 && !taken)
            paths->push_back(file.path().string());
    }
}

// The plug-ins of --plugins DIR, or every plug-in a name would find, each
// from the first search folder that has it; sorted by file name.
bool listPlugins(SheetRun* run, std::vector<std::string>* paths, std::string* error) {
    const std::string& dir = run->options.pluginDir;
    std::vector<std::string> found;
    std::error_code ec;
    if (!dir.empty()) {
        // The iterator is opened only to test the folder. An unreadable --plugins folder is an
        // error, while unreadable search folders are skipped.
        fs::directory_iterator it(dir, ec);
        if (ec) {
            *error = dir + ": cannot read the plug-in folder: " + ec.message();
            return false;
        }
        found.push_back(dir);
    } else {
        const std::vector<std::string> folders = pluginSearchFolders();
        for (const std::string& folder : folders) {
            if (fs::is_directory(folder, ec))
                found.push_back(folder);
        }
        if (found.empty()) {
            *error = "no plug-in folder in " + folderList(folders) +
                     "; build the plug-ins first (make demo does), or name their folder with --plugins or " +
                     kPluginPathVariable;
            return false;
        }
    }
    for (const std::string& folder : found)
        addPlugins(folder, paths);
    // Sorting by file name keeps the order of page sections and sheet rows the same whichever
    // folder each plug-in came from. Ties cannot occur, because addPlugins drops repeated names.
    std::sort(paths->begin(), paths->end(), [](const std::string& a, const std::string& b) {
        return fs::path(a).filename() < fs::path(b).filename();
    });
    // Kept for the message when no plug-ins are found.
    run->pluginFolders = folderList(found);
    return true;
}

// For example, stem "blur" and frame 7 give "frames/blur-0007.png".
std::string frameFile(const std::string& stem, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "-%04d.png", frame);
    return "frames/" + stem + name;
}

// Renders up to the last sheet frame; keeps the sheet frames as pictures.
bool renderEntry(const SheetRun& run, const Image& input, SheetEntry* entry, std::vector<Image>* kept) {
    Session session;
    std::string& error = entry->error;
    // The identity is read whenever the library loaded, even if the session failed to start, so
    // the page can still name a plug-in that could not render. Display texts need a started
    // instance.
    bool ok = startSession(&session, entry->path, run.width, run.height, 32, CallPath::Copy, &error);
    if (session.plugin.library) {
        entry->identity = readIdentity(session.plugin);
        if (ok)
            readDisplayTexts(session.plugin, session.instance, &entry->identity);
    }
    Progress progress;
    startProgress(&progress, entry->identity.fileName, run.options.frames.back());
    // next indexes run.options.frames. Matching frames[next] relies on the sheet frames ascending.
    // With frames 1, 10 and 50, frames 1 to 50 are all rendered, and only 1, 10 and 50 are saved.
    size_t next = 0;
    for (int frame = 1; ok && frame <= run.options.frames.back(); ++frame) {
        // The input buffer is refilled before every render, so each frame starts from the same
        // picture. Every frame from 1 onward is rendered, so a sheet frame is reached through all
        // earlier frames.
        imageToFrame(input, session.bytesPerPixel, session.input.data());
        ok = renderFrame(&session, frame, &error);
        if (ok && frame == run.options.frames[next]) {
            Image picture;
            frameToImage(session.output.data(), run.width, run.height, session.bytesPerPixel, &picture);
            std::string file = frameFile(entry->identity.fileName, frame);
            ok = writePng(run.options.outDir + "/" + file, picture, &error);
            // The file name and picture are recorded together, so kept and frameFiles stay in
            // step. After a failure the loop stops, and kept holds fewer pictures than there are
            // sheet frames.
            entry->frameFiles.push_back(file);
            kept->push_back(std::move(picture));
            ++next;
        }
        showProgress(&progress, frame);
    }
    if (ok)
        finishProgress(&progress, run.options.frames.back());
    // Reached on every path, including a failed start or render.
    endSession(&session);
    return ok;
}

// One row per plug-in below the input, at half size.
Image contactSheet(const SheetRun& run, const Image& input, const std::vector<std::vector<Image>>& rows) {
    const Image inputThumb = halfSize(input);
    const int tw = inputThumb.width, th = inputThumb.height;
    const int columns = int(run.options.frames.size());
    const int rowCount = int(rows.size()) + 1;
    // For example, a 320 by 180 thumbnail, 3 frames and 2 plug-ins give a sheet of 3*320+4*8 = 992
    // by 3*180+4*8 = 572 pixels.
    Image sheet = makeImage(columns * tw + (columns + 1) * kGap, rowCount * th + (rowCount + 1) * kGap);
    fillImage(&sheet, 28, 28, 28);
    pasteImage(&sheet, inputThumb, kGap, kGap);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Row r sits one row lower, because the top row holds the input.
        const int y = kGap + int(r + 1) * (th + kGap);
        for (int c = 0; c < columns; ++c) {
            const int x = kGap + c * (tw + kGap);
            // A row is short when its plug-in stopped rendering early; the missing cells are
            // filled dark red.
            if (size_t(c) < rows[r].size()) {
                pasteImage(&sheet, halfSize(rows[r][c]), x, y);
            } else {
                // A frame the plug-in failed to render.
                Image missing = makeImage(tw, th);
                fillImage(&missing, 90, 20, 20);
                pasteImage(&sheet, missing, x, y);
            }
        }
    }
    return sheet;
}

}  // namespace

int runSheet(const std::vector<std::string>& args) {
    SheetRun run;
    std::string error;
    if (!parseSheetOptions(args, &run.options, &error))
        return failWith(kExitUsage, error);
    std::vector<std::string> paths;
    if (!listPlugins(&run, &paths, &error))
        return failWith(kExitFailure, error);

    Image input;
    if (run.options.input.empty()) {
        // A width or height of zero means no size was asked for.
        run.width = run.options.width ? run.options.width : kDefaultWidth;
        run.height = run.options.height ? run.options.height : kDefaultHeight;
        input = makeTestPicture(run.width, run.height);
    } else {
        if (!readPicture(run.options.input, &input, &error))
            return failWith(kExitFailure, error);
        run.inputName = run.options.input;
        run.width = run.options.width ? run.options.width : input.width;
        run.height = run.options.height ? run.options.height : input.height;
        // The picture is resized to the run size, which is its own size unless --width or --height
        // override it.
        input = resizeImage(input, run.width, run.height);
    }
    // An empty plug-in list is not fatal; the run still writes the input, the sheet and a page
    // that says so.
    if (paths.empty())
        failWith(0, "sheet: no plug-ins in " + run.pluginFolders +
                        " (test-only XolTest plug-ins are left out); the page shows only the input");

    int failures = 0;
    std::vector<std::vector<Image>> rows;
    for (const std::string& path : paths) {
        SheetEntry entry;
        entry.path = path;
        entry.identity.fileName = pluginFileName(path);
        // A row is added for every plug-in, even one that fails, so rows stays aligned with
        // run.entries, and sheet rows follow page order.
        rows.emplace_back();
        if (!renderEntry(run, input, &entry, &rows.back())) {
            // A failure is reported and counted, but the remaining plug-ins still render.
            failWith(kExitFailure, entry.error);
            ++failures;
        }
        run.entries.push_back(std::move(entry));
    }

    const std::string& out = run.options.outDir;
    // The || chain stops at the first failed write, and error names that write.
    if (!writePng(out + "/input.png", input, &error) ||
        !writePng(out + "/sheet.png", contactSheet(run, input, rows), &error) ||
        !writeTextFile(out + "/index.html", sheetPage(run), &error))
        return failWith(kExitFailure, error);
    std::fprintf(stderr, "xolfx: wrote %s/sheet.png and %s/index.html (%zu plug-ins)\n", out.c_str(), out.c_str(),
                 run.entries.size());
    // Failed plug-ins still end the run with a failure status, but only after the page has been
    // written.
    if (failures)
        return failWith(kExitFailure, "sheet: " + std::to_string(failures) + " of " +
                                          std::to_string(run.entries.size()) + " plug-ins failed; see above");
    return 0;
}
