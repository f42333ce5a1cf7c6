// xolfx render: one plug-in over a picture or a video, frame by frame, to PNG
// files and/or a YUV4MPEG2 stream.
#include <unistd.h>

#include <cstdio>

#include "tools/xolfx/cli.h"
#include "tools/xolfx/commands.h"
#include "tools/xolfx/image.h"
#include "tools/xolfx/output_file.h"
#include "tools/xolfx/plugin_search.h"
#include "tools/xolfx/progress.h"
#include "tools/xolfx/y4m.h"

namespace {

// Where the frames come from: one still picture for every frame, or a video.
struct InputSource {
    // Chooses between the video reader and the still picture for every frame.
    bool video = false;
    Image still;
    Y4mReader reader;
    // Reused from frame to frame and made again only when the video's frame size changes.
    Image videoFrame;  // a video frame on its way to another size
};

// State shared by renderFrames and runRender, so that runRender can close whatever was opened even
// after an early failure.
struct RenderJob {
    InputSource input;
    Session session;
    std::string pngDir;  // empty: no PNG files
    std::string stem;
    bool y4m = false;
    Y4mWriter writer;
    OutputFile y4mFile;  // unused when streaming to standard output
    int framesDone = 0;
};

// With no --input, a test picture is made at --size or the default size. A "-" on a terminal is
// refused. "-" or a file that looks like YUV4MPEG2 opens as video, and anything else is read as a
// picture.
bool openInput(const RenderOptions& options, InputSource* input, std::string* error) {
    if (options.input.empty()) {
        const int width = options.width ? options.width : kDefaultWidth;
        const int height = options.height ? options.height : kDefaultHeight;
        input->still = makeTestPicture(width, height);
        return true;
    }
    if (options.input == "-" && isatty(STDIN_FILENO)) {
        *error = "--input -: standard input is a terminal; pipe a YUV4MPEG2 stream into it";
        return false;
    }
    if (options.input == "-" || looksLikeY4m(options.input)) {
        input->video = true;
        return openY4m(options.input, &input->reader, error);
    }
    return readPicture(options.input, &input->still, error);
}

// Puts the next input frame into the session's input buffer. False at the
// end of a video (error empty) or when a frame cannot be read.
bool nextInput(InputSource* input, Session* session, int frame, std::string* error) {
    const int width = session->width, height = session->height, bpp = session->bytesPerPixel;
    if (!input->video) {
        // The plug-ins only read their input, so a still picture is made
        // into a frame once.
        if (frame == 1)
            imageToFrame(resizeImage(input->still, width, height), bpp, session->input.data());
        return true;
    }
    Y4mReader& reader = input->reader;
    // At the end of the video this returns false with the error empty, which renderFrames reads as
    // a normal end.
    if (!readY4mFrame(&reader, error))
        return false;
    // A frame already at the session's size is decoded straight into the input buffer. Any other
    // size is decoded to RGB at 3 bytes per pixel and then resized.
    if (reader.width == width && reader.height == height) {
        y4mFrameToPixels(reader, session->input.data(), bpp);
        return true;
    }
    if (input->videoFrame.width != reader.width || input->videoFrame.height != reader.height)
        input->videoFrame = makeImage(reader.width, reader.height);
    y4mFrameToPixels(reader, input->videoFrame.rgb.data(), 3);
    imageToFrame(resizeImage(input->videoFrame, width, height), bpp, session->input.data());
    return true;
}

bool openOutputs(const RenderOptions& options, RenderJob* job, std::string* error) {
    job->stem = pluginFileName(job->session.plugin.path);
    job->pngDir = options.outDir;
    // The default folder out/<stem> applies only when neither --out nor --y4m is given, so --y4m
    // alone writes no PNG files.
    if (job->pngDir.empty() && options.y4m.empty())
        job->pngDir = "out/" + job->stem;
    if (options.y4m.empty())
        return true;
    job->y4m = true;
    FILE* file = stdout;
    // With "-", no OutputFile is opened and y4mFile.file stays null, which later marks streaming
    // to standard output.
    if (options.y4m == "-") {
        if (isatty(STDOUT_FILENO)) {
            *error = "--y4m -: standard output is a terminal; pipe it into a player, as in: | ffplay -";
            return false;
        }
    } else {
        if (!openOutputFile(options.y4m, &job->y4mFile, error))
            return false;
        file = job->y4mFile.file;
    }
    return startY4m(&job->writer, file, job->session.width, job->session.height, error);
}

static std::string frameFileName(const RenderJob& job, int frame) {
    char name[32];
    // Frame 7 of blur gives "blur-0007.png"; frames past 9999 simply get more digits.
    std::snprintf(name, sizeof name, "-%04d.png", frame);
    return job.stem + name;
}

std::string framePath(const RenderJob& job, int frame) {
    return job.pngDir + "/" + frameFileName(job, frame);
}

bool renderFrames(const RenderOptions& options, RenderJob* job, std::string* error) {
    if (!openInput(options, &job->input, error))
        return false;
    // Without --size, the frame takes the input's size, from the video header or from the picture.
    int width = options.width, height = options.height;
    if (!width) {
        width = job->input.video ? job->input.reader.width : job->input.still.width;
        height = job->input.video ? job->input.reader.height : job->input.still.height;
    }
    std::string path;
    // Each step needs the one before it. A failure leaves the job partly set up for runRender to
    // close.
    if (!findPlugin(options.plugin, &path, error) ||
        !startSession(&job->session, path, width, height, options.depth, options.callPath, error) ||
        !applySettings(&job->session, options.settings, error) || !openOutputs(options, job, error))
        return false;

    // The number of frames is --frames if given. Otherwise a video runs to its end (0) and a still
    // picture gets kDefaultFrames.
    const int total = options.frames ? options.frames : job->input.video ? 0 : kDefaultFrames;
    Progress progress;
    startProgress(&progress, job->stem, total);
    Image result;
    while (total == 0 || job->framesDone < total) {
        const int frame = job->framesDone + 1;
        // Separates the end of the video, where the error is empty, from a frame that could not be
        // read.
        if (!nextInput(&job->input, &job->session, frame, error)) {
            if (!error->empty())
                return false;
            break;
        }
        if (!renderFrame(&job->session, frame, error))
            return false;
        if (!job->pngDir.empty()) {
            frameToImage(job->session.output.data(), width, height, job->session.bytesPerPixel, &result);
            if (!writePng(framePath(*job, frame), result, error))
                return false;
        }
        if (job->y4m &&
            !writeY4mFrame(&job->writer, job->session.output.data(), job->session.bytesPerPixel, error)) {
            *error = (options.y4m == "-" ? "standard output" : options.y4m) + ": " + *error;
            return false;
        }
        job->framesDone = frame;
        showProgress(&progress, frame);
    }
    // Standard output is buffered, so a failed write may only show when it is flushed. A video
    // file is checked by finishOutputFile instead.
    if (job->y4m && job->y4mFile.file == nullptr && std::fflush(stdout) != 0) {
        *error = "writing YUV4MPEG2 to standard output failed";
        return false;
    }
    finishProgress(&progress, job->framesDone);
    return true;
}

}  // namespace

// Renders and then, whatever the outcome, finishes any open video file, ends the session and
// closes the reader. The first error is the one reported. On success with PNG frames, it names
// what was written.
int runRender(const std::vector<std::string>& args) {
    RenderOptions options;
    std::string error;
    if (!parseRenderOptions(args, &options, &error))
        return failWith(kExitUsage, error);
    RenderJob job;
    bool ok = renderFrames(options, &job, &error);
    // A video file keeps the frames rendered before a failure; it is whole either way.
    if (job.y4mFile.file) {
        std::string commitError;
        // A commit error is reported only when rendering succeeded, so an earlier error is not
        // hidden.
        if (!finishOutputFile(&job.y4mFile, &commitError) && ok) {
            ok = false;
            error = commitError;
        }
    }
    endSession(&job.session);
    closeY4m(&job.input.reader);
    if (!ok)
        return failWith(kExitFailure, error);
    // Nothing is announced for video-only output or when no frame was rendered.
    if (job.pngDir.empty() || job.framesDone == 0)
        return 0;
    // For example: "wrote 30 frames in out/blur: blur-0001.png to blur-0030.png".
    if (job.framesDone == 1)
        std::fprintf(stderr, "xolfx: wrote %s\n", framePath(job, 1).c_str());
    else
        std::fprintf(stderr, "xolfx: wrote %d frames in %s: %s to %s\n", job.framesDone, job.pngDir.c_str(),
                     frameFileName(job, 1).c_str(), frameFileName(job, job.framesDone).c_str());
    return 0;
}
