/*
 * Reads and writes YUV4MPEG2 streams through stdio. A writer takes one header from startY4m, then
 * writeY4mFrame converts each RGB frame with frameToYuv420 and writes a FRAME line and the luma,
 * Cb and Cr planes. A reader opens with openY4m, which parses the header into a size and a chroma
 * layout. readY4mFrame then fills planes once per frame, y4mFrameToPixels converts the last frame
 * read, and closeY4m closes only files the reader opened itself. Plane sizes always follow from
 * the header's width, height and chroma layout.
 */
#include "tools/xolfx/y4m.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[] = "YUV4MPEG2";

bool readLine(FILE* file, std::string* line) {
    line->clear();
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n')
            return true;
        // A line longer than 4097 bytes fails, so a stream without newlines cannot grow the string
        // without limit.
        if (line->size() > 4096)
            return false;
        line->push_back(char(c));
    }
    // At end of file without a newline, line keeps the partial text; readY4mFrame uses that to
    // tell a clean end from a cut header.
    return false;
}

size_t chromaPlaneSize(const Y4mReader& r) {
    switch (r.chroma) {
    case ChromaLayout::C420: return size_t(chromaSide(r.width)) * chromaSide(r.height);
    case ChromaLayout::C444: return size_t(r.width) * r.height;
    // Grey streams carry no chroma planes, so both planes take 0 bytes.
    default: return 0;
    }
}

bool parseHeader(const std::string& line, Y4mReader* reader, std::string* error) {
    // sizeof counts the terminator, so start is 10: the 9 magic characters and the space after
    // them.
    size_t start = sizeof kMagic;  // past "YUV4MPEG2 "
    while (start < line.size()) {
        // find returns npos for the last token, and min turns that into the line end.
        size_t end = std::min(line.find(' ', start), line.size());
        std::string token = line.substr(start, end - start);
        start = end + 1;
        if (token.empty())
            continue;
        // atoi gives 0 for a size that is not a number, which the range check below rejects.
        // Tokens other than W, H and C are ignored.
        if (token[0] == 'W')
            reader->width = std::atoi(token.c_str() + 1);
        else if (token[0] == 'H')
            reader->height = std::atoi(token.c_str() + 1);
        else if (token[0] == 'C') {
            std::string c = token.substr(1);
            if (c == "420" || c == "420jpeg" || c == "420mpeg2" || c == "420paldv")
                reader->chroma = ChromaLayout::C420;
            else if (c == "444")
                reader->chroma = ChromaLayout::C444;
            else if (c == "mono")
                reader->chroma = ChromaLayout::Mono;
            else {
                *error = reader->name + ": YUV4MPEG2 colour space C" + c +
                         " is not read; convert it with ffmpeg -pix_fmt yuv420p";
                return false;
            }
        }
    }
    if (reader->width < 1 || reader->height < 1 || reader->width > 16384 || reader->height > 16384) {
        *error = reader->name + ": YUV4MPEG2 header without a frame size from 1 to 16384";
        return false;
    }
    return true;
}

}  // namespace

bool startY4m(Y4mWriter* writer, FILE* file, int width, int height, std::string* error) {
    writer->file = file;
    writer->width = width;
    writer->height = height;
    // The header always declares 25 frames a second, progressive frames, square pixels and 4:2:0,
    // whatever the caller renders.
    if (std::fprintf(file, "%s W%d H%d F25:1 Ip A1:1 C420jpeg\n", kMagic, width, height) < 0) {
        *error = std::string("writing the YUV4MPEG2 header failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeY4mFrame(Y4mWriter* writer, const uint8_t* frame, int bytesPerPixel, std::string* error) {
    const int w = writer->width, h = writer->height;
    const size_t lumaSize = size_t(w) * h, chromaSize = size_t(chromaSide(w)) * chromaSide(h);
    // resize keeps the capacity, so the plane buffer is allocated once and reused for every frame.
    writer->planes.resize(lumaSize + 2 * chromaSize);
    uint8_t* luma = writer->planes.data();
    frameToYuv420(frame, bytesPerPixel, w, h, luma, luma + lumaSize, luma + lumaSize + chromaSize);
    if (std::fputs("FRAME\n", writer->file) < 0 ||
        std::fwrite(writer->planes.data(), 1, writer->planes.size(), writer->file) != writer->planes.size()) {
        *error = std::string("writing a YUV4MPEG2 frame failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool looksLikeY4m(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // Nine bytes, without the terminator, so a file of exactly the magic still matches.
    char magic[sizeof kMagic - 1] = {};
    bool match = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                 std::memcmp(magic, kMagic, sizeof magic) == 0;
    std::fclose(file);
    return match;
}

bool openY4m(const std::string& path, Y4mReader* reader, std::string* error) {
    *reader = Y4mReader{};
    reader->name = path == "-" ? "standard input" : path;
    // "-" reads standard input, and ownsFile stays false so that closeY4m never closes stdin.
    reader->file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    reader->ownsFile = path != "-";
    if (!reader->file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string line;
    if (!readLine(reader->file, &line) || line.rfind(kMagic, 0) != 0) {
        *error = reader->name + ": not a YUV4MPEG2 stream";
        return false;
    }
    return parseHeader(line, reader, error);
}

bool readY4mFrame(Y4mReader* reader, std::string* error) {
    std::string line;
    // A clean end leaves line empty and error unset, which callers read as the end of the stream.
    if (!readLine(reader->file, &line)) {
        if (!line.empty())
            *error = reader->name + ": the stream ends inside a frame header";
        return false;
    }
    // Any frame parameters after "FRAME" are ignored.
    if (line.rfind("FRAME", 0) != 0) {
        *error = reader->name + ": expected a FRAME header, got \"" + line.substr(0, 40) + "\"";
        return false;
    }
    // For example, a 640 by 360 stream in 4:4:4 needs 230400 + 2*230400 bytes per frame; a grey
    // stream needs only the 230400 luma bytes.
    reader->planes.resize(size_t(reader->width) * reader->height + 2 * chromaPlaneSize(*reader));
    if (std::fread(reader->planes.data(), 1, reader->planes.size(), reader->file) != reader->planes.size()) {
        *error = reader->name + ": the stream ends inside a frame";
        return false;
    }
    return true;
}

void y4mFrameToPixels(const Y4mReader& reader, uint8_t* frame, int bytesPerPixel) {
    const uint8_t* luma = reader.planes.data();
    const uint8_t* cb = luma + size_t(reader.width) * reader.height;
    // For a grey stream, cb and cr both point just past luma; the Mono conversion never reads
    // them.
    const uint8_t* cr = cb + chromaPlaneSize(reader);
    yuvToFrame(YuvPlanes{luma, cb, cr, reader.width, reader.height, reader.chroma}, frame, bytesPerPixel);
}

void closeY4m(Y4mReader* reader) {
    if (reader->file && reader->ownsFile)
        std::fclose(reader->file);
    *reader = Y4mReader{};
}
