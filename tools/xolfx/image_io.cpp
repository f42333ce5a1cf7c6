// Picture files through libpng and libjpeg.
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "tools/xolfx/image.h"
#include "tools/xolfx/output_file.h"

namespace {

// Largest width or height accepted from a picture file, the same bound --size allows; it limits
// the buffer size before allocation.
constexpr int kMaxSide = 16384;

bool readPng(const std::string& path, Image* image, std::string* error) {
    png_image png;
    // The simplified libpng interface requires a zeroed struct with version set before the first
    // call.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": not a readable PNG: " + png.message;
        return false;
    }
    // Checked when only the header has been read, so an oversized picture is refused before
    // makeImage allocates width * height * 3 bytes.
    if (png.width > kMaxSide || png.height > kMaxSide) {
        png_image_free(&png);
        *error = path + ": the picture is larger than " + std::to_string(kMaxSide) + " pixels a side";
        return false;
    }
    // Requesting PNG_FORMAT_RGB makes libpng convert other colour types to the 8-bit RGB that
    // Image holds; the row stride of 0 means rows packed at width * 3 bytes.
    png.format = PNG_FORMAT_RGB;
    *image = makeImage(int(png.width), int(png.height));
    if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
        *error = path + ": not a readable PNG: " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

// manager comes first, so the err pointer libjpeg passes to jpegFail can be cast back to the whole
// struct.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default error handler exits the process, so this one stores the formatted message and
// jumps back to the setjmp in decodeJpeg.
void jpegFail(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg only warns about a truncated or corrupt file and fills what is
// missing with grey; such a picture is refused like a broken PNG.
void jpegWarningFails(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages; only warnings fail.
    if (level < 0)
        jpegFail(info);
}

// Only plain C objects live across the setjmp; the picture is filled after
// its size is known and the decoder can no longer jump past it.
bool decodeJpeg(FILE* file, Image* image, std::string* message) {
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.emit_message = jpegWarningFails;
    // Every error lands here, including the size check below, so the decompressor is destroyed
    // once here on all failure paths.
    if (setjmp(errors.jump)) {
        *message = errors.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    // Set after the header is read and before decompression starts, so grey and YCbCr files are
    // delivered as RGB.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // output_width and output_height are known only after jpeg_start_decompress; refusing with
    // longjmp reuses the single cleanup path.
    if (info.output_width > unsigned(kMaxSide) || info.output_height > unsigned(kMaxSide)) {
        std::snprintf(errors.message, sizeof errors.message, "the picture is larger than %d pixels a side",
                      kMaxSide);
        std::longjmp(errors.jump, 1);
    }
    image->width = int(info.output_width);
    image->height = int(info.output_height);
    image->rgb.resize(size_t(image->width) * image->height * 3);
    while (info.output_scanline < info.output_height) {
        // Each call decodes one row straight into the image, at an offset of output_scanline *
        // width * 3 bytes.
        JSAMPROW row = image->rgb.data() + size_t(info.output_scanline) * image->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool readJpeg(const std::string& path, Image* image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string message;
    bool ok = decodeJpeg(file, image, &message);
    // The file is closed whether or not decoding succeeded.
    std::fclose(file);
    if (!ok)
        *error = path + ": not a readable JPEG: " + message;
    return ok;
}

}  // namespace

bool readPicture(const std::string& path, Image* image, std::string* error) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    // Eight bytes cover the PNG signature, but a JPEG is recognised by its first three bytes
    // alone, so a file shorter than eight bytes can still be read as a JPEG.
    unsigned char magic[8] = {};
    size_t got = std::fread(magic, 1, sizeof magic, file);
    // Closed before the reader for the detected format opens the file again by path.
    std::fclose(file);
    if (got == sizeof magic && png_sig_cmp(magic, 0, sizeof magic) == 0)
        return readPng(path, image, error);
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return readJpeg(path, image, error);
    *error = path + ": not a PNG or JPEG picture";
    return false;
}

bool writePng(const std::string& path, const Image& image, std::string* error) {
    OutputFile out;
    if (!openOutputFile(path, &out, error))
        return false;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    // Encoded straight into the output file; on failure abandonOutputFile is called so the partly
    // written file is not finished.
    if (!png_image_write_to_stdio(&png, out.file, 0, image.rgb.data(), 0, nullptr)) {
        *error = path + ": PNG encoding failed: " + png.message;
        abandonOutputFile(&out);
        return false;
    }
    return finishOutputFile(&out, error);
}
