// YUV4MPEG2 streams, the format video players and encoders take on a pipe:
// frames out as 4:2:0 with BT.601 studio-range colours at 25 frames a second,
// and frames in from any 4:2:0, 4:4:4 or grey stream.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/xolfx/yuv.h"

struct Y4mWriter {
    FILE* file = nullptr;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> planes;
};

bool startY4m(Y4mWriter* writer, FILE* file, int width, int height, std::string* error);
// A frame of the writer's size, bytesPerPixel 3 or 4 (see yuv.h).
bool writeY4mFrame(Y4mWriter* writer, const uint8_t* frame, int bytesPerPixel, std::string* error);

struct Y4mReader {
    FILE* file = nullptr;
    bool ownsFile = false;
    std::string name;  // the path, or "standard input"
    int width = 0;
    int height = 0;
    ChromaLayout chroma = ChromaLayout::C420;
    std::vector<uint8_t> planes;  // the last frame read
};

// path "-" reads standard input.
bool openY4m(const std::string& path, Y4mReader* reader, std::string* error);
// Reads the next frame's planes; false at the end of the stream, with *error
// set only when a frame is broken.
bool readY4mFrame(Y4mReader* reader, std::string* error);
// The last frame read, as a frame of the reader's size (see yuv.h).
void y4mFrameToPixels(const Y4mReader& reader, uint8_t* frame, int bytesPerPixel);
void closeY4m(Y4mReader* reader);
// True when the file starts as a YUV4MPEG2 stream.
bool looksLikeY4m(const std::string& path);
