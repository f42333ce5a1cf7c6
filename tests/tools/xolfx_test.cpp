#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/plugin_host.h"
#include "tools/xolfx/image.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::vector<std::string> errLines;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class XolfxTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("xolfx-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs xolfx in the test's own folder.
    ToolRun run(const std::vector<std::string>& args) {
        std::string command = "cd " + quoted(dir.string()) + " && " + quoted(XOLFX_PATH);
        for (const std::string& arg : args) {
            command += ' ';
            command += quoted(arg);
        }
        command += " >stdout.txt 2>stderr.txt";
        ToolRun result;
        int status = std::system(command.c_str());
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(dir / "stdout.txt");
        std::istringstream err(readFile(dir / "stderr.txt"));
        for (std::string line; std::getline(err, line);)
            result.errLines.push_back(line);
        fs::remove(dir / "stdout.txt");
        fs::remove(dir / "stderr.txt");
        return result;
    }

    Image readPng(const fs::path& path) {
        Image image;
        std::string error;
        EXPECT_TRUE(readPicture(path.string(), &image, &error)) << error;
        return image;
    }

    fs::path dir;
    const std::string invert = pluginPath("XolTestInvert");
};

std::string libcPath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&gnu_get_libc_version), &info);
    return info.dli_fname ? info.dli_fname : "";
}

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
        {{"render", invert, "--depth", "16"}, "instantiate (code 11) for 640x360 at 16 bits answered FF_FAIL (-1)"},
        {{"render", invert, "--set", "Fail Frame=1", "--call", "multi"},
         "processFrameMulti (code 16) at frame 1 answered -4 (0xFFFFFFFC)"},
        {{"render", invert, "--set", "Fail Frame=1", "--call", "copy"}, "processFrameCopy (code 14) at frame 1"},
        {{"sheet", "--plugins", "/nonexistent"}, "/nonexistent: cannot read the plug-in folder"},
    };
    for (const Case& c : cases) {
        ToolRun result = run(c.args);
        SCOPED_TRACE(c.args.back());
        EXPECT_NE(result.exitCode, 0);
        ASSERT_EQ(result.errLines.size(), 1u);
        EXPECT_EQ(result.errLines[0].rfind("xolfx: ", 0), 0u) << result.errLines[0];
        EXPECT_NE(result.errLines[0].find(c.expected), std::string::npos) << result.errLines[0];
        // Nothing half-done is left behind.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

TEST_F(XolfxTest, EveryCallPathRendersTheSamePixels) {
    const Image picture = makeTestPicture(64, 36);
    for (const char* depth : {"24", "32"}) {
        for (const char* path : {"inplace", "copy", "multi"}) {
            const std::string out = std::string(path) + depth;
            ToolRun result = run({"render", invert, "--size", "64x36", "--depth", depth, "--frames", "2", "--call",
                                  path, "--out", out});
            SCOPED_TRACE(out);
            ASSERT_EQ(result.exitCode, 0) << (result.errLines.empty() ? "" : result.errLines.back());
            Image frame = readPng(dir / out / "XolTestInvert-0002.png");
            ASSERT_EQ(frame.width, 64);
            ASSERT_EQ(frame.height, 36);
            size_t wrong = 0;
            for (size_t i = 0; i < frame.rgb.size(); ++i)
                wrong += frame.rgb[i] != 255 - picture.rgb[i];
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_F(XolfxTest, Y4mStreamHasItsHeaderAndWholeFramesAndReadsBack) {
    // Odd sides: the 4:2:0 chroma planes round up.
    ToolRun result = run({"render", invert, "--size", "65x37", "--frames", "3", "--y4m", "-"});
    ASSERT_EQ(result.exitCode, 0);
    const std::string header = "YUV4MPEG2 W65 H37 F25:1 Ip A1:1 C420jpeg\n";
    ASSERT_EQ(result.out.substr(0, header.size()), header);
    const size_t frameBytes = 6 + 65 * 37 + 2 * 33 * 19;
    ASSERT_EQ(result.out.size(), header.size() + 3 * frameBytes);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(result.out.substr(header.size() + f * frameBytes, 6), "FRAME\n");
    EXPECT_FALSE(fs::exists(dir / "out")) << "streaming writes no PNG files unless asked";

    std::ofstream(dir / "clip.y4m", std::ios::binary) << result.out;
    result = run({"render", invert, "--input", "clip.y4m", "--out", "back"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(readPng(dir / "back" / "XolTestInvert-0003.png").width, 65);
    EXPECT_FALSE(fs::exists(dir / "back" / "XolTestInvert-0004.png")) << "the whole video, no more";
}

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
    EXPECT_EQ(sheet.width, 2 * 32 + 3 * 8);
    EXPECT_EQ(sheet.height, 2 * 18 + 3 * 8);

    fs::remove(dir / "plugins" / "Invert.so");
    result = run({"sheet", "--plugins", "plugins", "--size", "64x36", "--out", "empty"});
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_FALSE(result.errLines.empty());
    EXPECT_NE(result.errLines[0].find("no plug-ins in plugins"), std::string::npos) << result.errLines[0];
    EXPECT_NE(readFile(dir / "empty" / "index.html").find("No plug-ins were found"), std::string::npos);
}

}  // namespace
