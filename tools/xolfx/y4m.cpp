#include "tools/xolfx/y4m.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMagic[] = "YUV4MPEG2";

uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// BT.601 studio range, in 8-bit fixed point.
uint8_t lumaOf(int r, int g, int b) {
    return uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
uint8_t blueDifference(int r, int g, int b) {
    return uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
}
uint8_t redDifference(int r, int g, int b) {
    return uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
}

void toRgb(int y, int u, int v, uint8_t* rgb) {
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    rgb[0] = clampByte((c + 409 * e + 128) >> 8);
    rgb[1] = clampByte((c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = clampByte((c + 516 * d + 128) >> 8);
}

bool readLine(FILE* file, std::string* line) {
    line->clear();
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n')
            return true;
        if (line->size() > 4096)
            return false;
        line->push_back(char(c));
    }
    return false;
}

size_t chromaWidth(const Y4mReader& r) {
    return r.chroma == Y4mChroma::C420 ? size_t(r.width + 1) / 2 : size_t(r.width);
}
size_t chromaHeight(const Y4mReader& r) {
    return r.chroma == Y4mChroma::C420 ? size_t(r.height + 1) / 2 : size_t(r.height);
}

bool parseHeader(const std::string& line, Y4mReader* reader, std::string* error) {
    size_t start = sizeof kMagic;  // past "YUV4MPEG2 "
    while (start < line.size()) {
        size_t end = std::min(line.find(' ', start), line.size());
        std::string token = line.substr(start, end - start);
        start = end + 1;
        if (token.empty())
            continue;
        if (token[0] == 'W')
            reader->width = std::atoi(token.c_str() + 1);
        else if (token[0] == 'H')
            reader->height = std::atoi(token.c_str() + 1);
        else if (token[0] == 'C') {
            std::string c = token.substr(1);
            if (c == "420" || c == "420jpeg" || c == "420mpeg2" || c == "420paldv")
                reader->chroma = Y4mChroma::C420;
            else if (c == "444")
                reader->chroma = Y4mChroma::C444;
            else if (c == "mono")
                reader->chroma = Y4mChroma::Mono;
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
    if (std::fprintf(file, "%s W%d H%d F25:1 Ip A1:1 C420jpeg\n", kMagic, width, height) < 0) {
        *error = std::string("writing the YUV4MPEG2 header failed: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool writeY4mFrame(Y4mWriter* writer, const Image& image, std::string* error) {
    const int w = writer->width, h = writer->height;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    writer->planes.resize(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t* luma = writer->planes.data();
    uint8_t* cb = luma + size_t(w) * h;
    uint8_t* cr = cb + size_t(cw) * ch;
    for (int i = 0; i < w * h; ++i)
        luma[i] = lumaOf(image.rgb[i * 3], image.rgb[i * 3 + 1], image.rgb[i * 3 + 2]);
    // Chroma from the average colour of each 2x2 block (centred siting).
    for (int cy = 0; cy < ch; ++cy) {
        for (int cx = 0; cx < cw; ++cx) {
            int sum[3] = {0, 0, 0}, n = 0;
            for (int y = 2 * cy; y < std::min(h, 2 * cy + 2); ++y) {
                for (int x = 2 * cx; x < std::min(w, 2 * cx + 2); ++x, ++n) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += image.rgb[(size_t(y) * w + x) * 3 + c];
                }
            }
            int r = (sum[0] + n / 2) / n, g = (sum[1] + n / 2) / n, b = (sum[2] + n / 2) / n;
            cb[size_t(cy) * cw + cx] = blueDifference(r, g, b);
            cr[size_t(cy) * cw + cx] = redDifference(r, g, b);
        }
    }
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
    char magic[sizeof kMagic - 1] = {};
    bool match = std::fread(magic, 1, sizeof magic, file) == sizeof magic &&
                 std::memcmp(magic, kMagic, sizeof magic) == 0;
    std::fclose(file);
    return match;
}

bool openY4m(const std::string& path, Y4mReader* reader, std::string* error) {
    *reader = Y4mReader{};
    reader->name = path == "-" ? "standard input" : path;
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

bool readY4mFrame(Y4mReader* reader, Image* image, std::string* error) {
    std::string line;
    if (!readLine(reader->file, &line)) {
        if (!line.empty())
            *error = reader->name + ": the stream ends inside a frame header";
        return false;
    }
    if (line.rfind("FRAME", 0) != 0) {
        *error = reader->name + ": expected a FRAME header, got \"" + line.substr(0, 40) + "\"";
        return false;
    }
    const size_t lumaSize = size_t(reader->width) * reader->height;
    const size_t chromaSize = reader->chroma == Y4mChroma::Mono ? 0 : chromaWidth(*reader) * chromaHeight(*reader);
    reader->planes.resize(lumaSize + 2 * chromaSize);
    if (std::fread(reader->planes.data(), 1, reader->planes.size(), reader->file) != reader->planes.size()) {
        *error = reader->name + ": the stream ends inside a frame";
        return false;
    }
    if (image->width != reader->width || image->height != reader->height)
        *image = makeImage(reader->width, reader->height);
    const uint8_t* luma = reader->planes.data();
    const uint8_t* cb = luma + lumaSize;
    const uint8_t* cr = cb + chromaSize;
    const int shift = reader->chroma == Y4mChroma::C420 ? 1 : 0;
    for (int y = 0; y < reader->height; ++y) {
        for (int x = 0; x < reader->width; ++x) {
            size_t c = (size_t(y) >> shift) * chromaWidth(*reader) + (size_t(x) >> shift);
            int u = chromaSize ? cb[c] : 128, v = chromaSize ? cr[c] : 128;
            toRgb(luma[size_t(y) * reader->width + x], u, v, &image->rgb[(size_t(y) * reader->width + x) * 3]);
        }
    }
    return true;
}

void closeY4m(Y4mReader* reader) {
    if (reader->file && reader->ownsFile)
        std::fclose(reader->file);
    *reader = Y4mReader{};
}
