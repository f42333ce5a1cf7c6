/*
 * Runs the xolfx command line as a subprocess in each test's own folder and checks what a user
 * sees: one-line argument and loading errors, messages for refused frame sizes, identical pixels
 * from all three call paths, the closing "wrote" line, the Y4M stream layout and reading it back,
 * the contact sheet, and the checking of --set values and input pictures. Each test calls the
 * fixture's run, then inspects the exit code, the standard error lines and the files left in the
 * folder.
 */
#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "tests/tools/xolfx_fixture.h"

namespace fs = std::filesystem;

namespace {

// dladdr on a libc function gives the file of the loaded C library: a real shared library that
// loads but exports no plugMain. info is zeroed first, so a failed lookup leaves dli_fname null
// and gives an empty path.
std::string libcPath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info);
    return info.dli_fname ? info.dli_fname : "";
}

// Each case must exit nonzero and write exactly one standard error line that starts with "xolfx: "
// and contains the expected fragment.
TEST_F(XolfxTest, ArgumentErrorsGiveOneLineAndANonZeroExit) {
    std::ofstream(dir / "notes.txt") << "not a library\n";
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {{"bogus"}, "unknown command \"bogus\""},
        {{"info", "/nonexistent/XolNone.so"}, "/nonexistent/XolNone.so: cannot load: cannot open"},
        {{"info", "notes.txt"}, "notes.txt: cannot load:"},
        {{"info", libcPath()}, libcPath() + ": no plugMain"},
        {{"render", invert, "--set", "Nope=1"}, "no parameter \"Nope\"; its parameters are \"Fail Frame\""},
        {{"render", invert, "--set", "7=1"}, "no parameter \"7\""},
        {{"render", invert, "--input", "/nonexistent/in.png"}, "/nonexistent/in.png: No such file"},
        {{"render", invert, "--input", "notes.txt"}, "notes.txt: not a PNG or JPEG"},
        {{"render", invert, "--call", "sideways"}, "--call: expected inplace, copy or multi"},
        {{"render", invert, "--size", "64"}, "--size: expected WIDTHxHEIGHT"},
        {{"render", invert, "--frames"}, "--frames needs a value"},
        {{"render", invert, "--depth", "16"},
         "XolTestInvert does not support 16-bit frames; use --depth 24 or 32 (instantiate, code 11, answered FF_FAIL"},
        {{"render", invert, "--set", "Fail Frame=1", "--call", "multi"},
         "processFrameMulti (code 16) at frame 1 answered -4 (0xFFFFFFFC)"},
        {{"render", invert, "--set", "Fail Frame=1", "--call", "copy"}, "processFrameCopy (code 14) at frame 1"},
        {{"sheet", "--plugins", "/nonexistent"}, "/nonexistent: cannot read the plug-in folder"},
    };
    for (const Case& c : cases) {
        ToolRun result = run(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_NE(result.exitCode, 0);
        // The ASSERT ends the whole test at the first case that writes more or fewer lines, so the
        // later cases are then not checked.
        ASSERT_EQ(result.errLines.size(), 1u);
        EXPECT_EQ(result.errLines[0].rfind("xolfx: ", 0), 0u) << result.errLines[0];
        EXPECT_NE(result.errLines[0].find(c.expected), std::string::npos) << result.errLines[0];
        // Nothing half-done is left behind.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// A refused size is blamed on nothing the tool cannot know: the morph
// plug-ins refuse a side above 4096 beside one under 4 whatever the memory,
// and a smaller size is no cure for that.
TEST_F(XolfxTest, RefusedSizeSaysWhatIsKnown) {
    // Per the note above, 4097x3 pairs a side above 4096 with one under 4; 5000x4 has no side
    // under 4 and is expected to render.
    const std::string swirler = pluginPath("XolSwirler1");
    const std::string known = "XolSwirler1 refused 4097x3 frames at 32 bits, though it takes 64x64: a size it does "
                              "not handle, or more memory than it could get; try another --size (instantiate, "
                              "code 11, answered FF_FAIL (-1))";
    // The expected text is matched as a substring, so the 5000x3 case checks only the opening of
    // the message.
    struct Case {
        std::string size;
        std::string expected;  // empty: rendered
    };
    const Case cases[] = {
        {"4097x3", known},
        {"5000x3", "XolSwirler1 refused 5000x3 frames at 32 bits, though it takes 64x64"},
        {"5000x4", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ToolRun result = run({"render", swirler, "--size", c.size, "--frames", "1", "--y4m", "/dev/null"});
        if (c.expected.empty()) {
            EXPECT_EQ(result.exitCode, 0);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        ASSERT_EQ(result.errLines.size(), 1u);
        EXPECT_NE(result.errLines[0].find(c.expected), std::string::npos) << result.errLines[0];
        // The message must not blame memory for a particular size or suggest a smaller size, since
        // neither is known to help.
        EXPECT_EQ(result.errLines[0].find("memory for"), std::string::npos) << result.errLines[0];
        EXPECT_EQ(result.errLines[0].find("smaller"), std::string::npos) << result.errLines[0];
    }
}

// The expected bytes are 255 minus those of makeTestPicture(64, 36), compared against the second
// frame of every path at both depths.
TEST_F(XolfxTest, EveryCallPathRendersTheSamePixels) {
    const Image picture = makeTestPicture(64, 36);
    for (const char* depth : {"24", "32"}) {
        for (const char* path : {"inplace", "copy", "multi"}) {
            const std::string out = std::string(path) + depth;
            ToolRun result = run({"render", invert, "--size", "64x36", "--depth", depth, "--frames", "2", "--call",
                                  path, "--out", out});
            SCOPED_TRACE(out);
            ASSERT_EQ(result.exitCode, 0) << (result.errLines.empty() ? "" : result.errLines.back());
            // Frame 2 is checked, so a path must still give correct pixels on a second call
            // through the same instance.
            Image frame = readPng(dir / out / "XolTestInvert-0002.png");
            ASSERT_EQ(frame.width, 64);
            ASSERT_EQ(frame.height, 36);
            size_t wrong = 0;
            // Mismatched bytes are counted rather than checked one by one, so a broken path yields
            // one failure carrying a count.
            for (size_t i = 0; i < frame.rgb.size(); ++i)
                wrong += frame.rgb[i] != 255 - picture.rgb[i];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The closing line names the frames once: the one file, or the folder with
// the count and the first and last file.
TEST_F(XolfxTest, RenderSaysOnceWhichFramesItWrote) {
    const struct {
        const char* frames;
        std::string line;
    } cases[] = {
        {"1", "xolfx: wrote one/XolTestInvert-0001.png"},
        {"3", "xolfx: wrote 3 frames in one: XolTestInvert-0001.png to XolTestInvert-0003.png"},
    };
    for (const auto& c : cases) {
        ToolRun result = run({"render", invert, "--size", "16x8", "--frames", c.frames, "--out", "one"});
        ASSERT_EQ(result.exitCode, 0);
        ASSERT_FALSE(result.errLines.empty());
        // The closing line is the last line of standard error; earlier lines are not checked here.
        EXPECT_EQ(result.errLines.back(), c.line);
    }
}

TEST_F(XolfxTest, Y4mStreamHasItsHeaderAndWholeFramesAndReadsBack) {
    // Odd sides: the 4:2:0 chroma planes round up.
    ToolRun result = run({"render", invert, "--size", "65x37", "--frames", "3", "--y4m", "-"});
    ASSERT_EQ(result.exitCode, 0);
    // The standard YUV4MPEG2 header: 25 frames a second, progressive, square pixels, 4:2:0 chroma
    // with JPEG siting.
    const std::string header = "YUV4MPEG2 W65 H37 F25:1 Ip A1:1 C420jpeg\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    // "FRAME\n" is 6 bytes, luma is 65*37 = 2405, and each chroma plane is ceil(65/2)*ceil(37/2) =
    // 33*19 = 627, so a frame is 6 + 2405 + 1254 = 3665 bytes.
    const size_t frameBytes = 6 + 65 * 37 + 2 * 33 * 19;
    ASSERT_EQ(result.out.size(), header.size() + 3 * frameBytes);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(result.out.substr(header.size() + f * frameBytes, 6), "FRAME\n");
    EXPECT_FALSE(fs::exists(dir / "out")) << "streaming writes no PNG files unless asked";

    std::ofstream(dir / "clip.y4m", std::ios::binary) << result.out;
    // No --frames is given, so the output folder must hold exactly the 3 frames of the clip.
    result = run({"render", invert, "--input", "clip.y4m", "--out", "back"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(readPng(dir / "back" / "XolTestInvert-0003.png").width, 65);
    EXPECT_FALSE(fs::exists(dir / "back" / "XolTestInvert-0004.png")) << "the whole video, no more";
}

// The same library is copied under two names; only the file named XolTestInvert is expected to be
// left off the page, so the exclusion goes by file name, not by contents.
TEST_F(XolfxTest, SheetShowsEveryPluginButTheTestOnes) {
    fs::create_directories(dir / "plugins");
    fs::copy_file(invert, dir / "plugins" / "Invert.so");
    fs::copy_file(invert, dir / "plugins" / "XolTestInvert.so");
    ToolRun result = run({"sheet", "--plugins", "plugins", "--size", "64x36", "--frames", "1,2"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string page = readFile(dir / "out" / "index.html");
    EXPECT_NE(page.find("Invert.so"), std::string::npos);
    EXPECT_NE(page.find("Inverts the picture"), std::string::npos);
    EXPECT_NE(page.find("frames/Invert-0002.png"), std::string::npos);
    EXPECT_EQ(page.find("XolTestInvert.so"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "out" / "frames" / "Invert-0002.png"));
    // Input row plus one plug-in row of two half-size frames, 8-pixel gaps.
    Image sheet = readPng(dir / "out" / "sheet.png");
    // Two half-size frames 32 wide with an 8-pixel gap before, between and after give 2*32 + 3*8 =
    // 88; two rows 18 high give 2*18 + 3*8 = 60.
    EXPECT_EQ(sheet.width, 2 * 32 + 3 * 8);
    EXPECT_EQ(sheet.height, 2 * 18 + 3 * 8);

    fs::remove(dir / "plugins" / "Invert.so");
    // A folder holding only the test plug-in still exits 0, writing a notice and a page that says
    // no plug-ins were found.
    result = run({"sheet", "--plugins", "plugins", "--size", "64x36", "--out", "empty"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_FALSE(result.errLines.empty());
    EXPECT_NE(result.errLines[0].find("no plug-ins in plugins"), std::string::npos) << result.errLines[0];
    EXPECT_NE(readFile(dir / "empty" / "index.html").find("No plug-ins were found"), std::string::npos);
}

// A JPEG of the picture, as a file's bytes.
std::string jpegBytes(const Image& image) {
    // jpeg_mem_dest lets libjpeg allocate and grow buffer and report its length in size; the copy
    // into bytes is taken before the buffer is freed.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Rows are taken from image.rgb as tightly packed 3-byte pixels; the const_cast only
        // satisfies the non-const JSAMPROW type.
        JSAMPROW row = const_cast<uint8_t*>(&image.rgb[size_t(info.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return bytes;
}

// A bad --set value exits with 2 and an unreadable picture with 1, each with exactly one standard
// error line.
TEST_F(XolfxTest, ValuesOutsideZeroToOneAndBrokenPicturesAreRefused) {
    struct Case {
        std::string value;
        std::string expected;  // empty: accepted
    };
    const std::string range = "the value must be a number from 0 to 1";
    // "-0" counts as zero and is accepted; NaN, infinities and anything outside 0 to 1 get the
    // range message, a decimal comma gets a hint, and a leading space is not a number.
    const Case cases[] = {
        {"0", ""}, {"1", ""}, {"0.25", ""}, {"-0", ""},
        {"NaN", range}, {"inf", range}, {"-inf", range}, {"1e30", range}, {"-0.5", range}, {"2", range},
        {"1.0001", range},
        {"0,5", "\"0,5\" is not a number; write decimals with a point, as in 0.5"},
        {"half", "\"half\" is not a number"}, {"", "\"\" is not a number"}, {" 0.5", "is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ToolRun result =
            run({"render", invert, "--size", "8x6", "--frames", "1", "--y4m", "-", "--set", "FX Amount=" + c.value});
        if (c.expected.empty()) {
            EXPECT_EQ(result.exitCode, 0);
            continue;
        }
        EXPECT_EQ(result.exitCode, 2);
        ASSERT_EQ(result.errLines.size(), 1u);
        // The message opens by quoting the option as given, then gives the reason.
        EXPECT_EQ(result.errLines[0].rfind("xolfx: --set \"FX Amount=" + c.value + "\": ", 0), 0u)
            << result.errLines[0];
        EXPECT_NE(result.errLines[0].find(c.expected), std::string::npos) << result.errLines[0];
    }

    // A truncated JPEG is refused as a truncated PNG is, not filled with grey.
    const Image picture = makeTestPicture(64, 36);
    const std::string jpeg = jpegBytes(picture);
    std::string error;
    ASSERT_TRUE(writePng((dir / "whole.png").string(), picture, &error)) << error;
    const std::string png = readFile(dir / "whole.png");
    std::ofstream(dir / "whole.jpg", std::ios::binary) << jpeg;
    // Each file is cut to half its bytes, so both formats end before the picture data is complete.
    std::ofstream(dir / "cut.jpg", std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    std::ofstream(dir / "cut.png", std::ios::binary) << png.substr(0, png.size() / 2);
    const std::pair<std::string, std::string> pictures[] = {
        {"whole.jpg", ""},
        {"whole.png", ""},
        {"cut.jpg", "cut.jpg: not a readable JPEG: Premature end of JPEG file"},
        {"cut.png", "cut.png: not a readable PNG"},
    };
    for (const auto& [file, expected] : pictures) {
        SCOPED_TRACE(file);
        ToolRun result = run({"render", invert, "--input", file, "--frames", "1", "--y4m", "-"});
        if (expected.empty()) {
            EXPECT_EQ(result.exitCode, 0);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        ASSERT_EQ(result.errLines.size(), 1u);
        EXPECT_NE(result.errLines[0].find(expected), std::string::npos) << result.errLines[0];
    }
}

}  // namespace
