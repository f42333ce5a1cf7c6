// The fixture of the xolfx tests: each test gets its own folder, and xolfx
// runs there as a subprocess, the way a user runs it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/plugin_host.h"
#include "tools/xolfx/image.h"

// The result of one subprocess run; exitCode stays -1 when the process did not exit normally, for
// instance when a signal ended it, and errLines holds standard error split at newlines, without
// them.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::vector<std::string> errLines;
};

// Reads the whole file as bytes; a file that cannot be opened gives an empty string rather than an
// error.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wraps arg in single quotes for the shell and turns each embedded quote into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class XolfxTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the test name, so concurrent test programs and
    // tests never share a folder; leftovers from an earlier run are removed first.
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("xolfx-test-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs program in the test's own folder, with no XOLFX_PLUGIN_PATH but
    // the one given in env ("NAME=VALUE ..."); prefix goes before the
    // program, as in "timeout 20".
    ToolRun runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::string& env = "", const std::string& prefix = "") {
        // env and prefix go in unquoted so that each can hold several shell words; env -u drops
        // the inherited XOLFX_PLUGIN_PATH before env's own settings apply.
        std::string command =
            "cd " + quoted(dir.string()) + " && " + prefix + " env -u XOLFX_PLUGIN_PATH " + env + " " + quoted(program);
        for (const std::string& arg : args)
            command += ' ' + quoted(arg);
        // Output goes to files in the test folder, which are read back and then removed, so that
        // tests inspecting the folder do not see them.
        command += " >stdout.txt 2>stderr.txt";
        ToolRun result;
        int status = std::system(command.c_str());
        // A run ended by a signal, or one the shell could not start, reports -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = readFile(dir / "stdout.txt");
        std::istringstream err(readFile(dir / "stderr.txt"));
        for (std::string line; std::getline(err, line);)
            result.errLines.push_back(line);
        std::filesystem::remove(dir / "stdout.txt");
        std::filesystem::remove(dir / "stderr.txt");
        return result;
    }
    ToolRun run(const std::vector<std::string>& args) { return runProgram(XOLFX_PATH, args); }

    // A picture that cannot be read is a nonfatal failure; the default Image is returned so the
    // caller's later checks fail too.
    Image readPng(const std::filesystem::path& path) {
        Image image;
        std::string error;
        EXPECT_TRUE(readPicture(path.string(), &image, &error)) << error;
        return image;
    }

    std::filesystem::path dir;
    // Set for each fixture instance, that is for each test.
    const std::string invert = pluginPath("XolTestInvert");
};
