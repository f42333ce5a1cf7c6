// Pictures as xolfx handles them outside the plug-ins: 8-bit RGB, rows top to
// bottom; their files, scaling, and the plug-ins' frame formats.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

Image makeImage(int width, int height);

// A PNG or JPEG file, told apart by its first bytes.
bool readPicture(const std::string& path, Image* image, std::string* error);
// Written as an output file (see output_file.h): whole or not at all.
bool writePng(const std::string& path, const Image& image, std::string* error);

// Bilinear scaling to any size; a picture of that size comes back unchanged.
Image resizeImage(const Image& image, int width, int height);
// Each 2x2 block averaged into one pixel.
Image halfSize(const Image& image);
// Copies image into dest with its top-left corner at (x, y), clipped.
void pasteImage(Image* dest, const Image& image, int x, int y);
void fillImage(Image* image, uint8_t r, uint8_t g, uint8_t b);

// A frame holds the colour bytes in R, G, B order; 32-bit frames get a fourth
// byte of 255, which is not kept when a frame becomes a picture again.
void imageToFrame(const Image& image, int bytesPerPixel, uint8_t* frame);
void frameToImage(const uint8_t* frame, int width, int height, int bytesPerPixel, Image* image);

// The built-in test picture: colour bars, colour and grey ramps, a zone plate
// and a checkerboard of fine detail, under a grid and a circle that show warps.
Image makeTestPicture(int width, int height);
