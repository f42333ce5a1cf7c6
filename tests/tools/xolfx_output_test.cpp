// Where xolfx writes: regular files whole or not at all, anything else in
// place, symlinks followed; and nothing unfinished left when it is stopped.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/tools/xolfx_fixture.h"

namespace fs = std::filesystem;

namespace {

// Every file under root whose name marks it as an unfinished temporary file.
std::vector<std::string> temporaryFiles(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path().string());
    return found;
}

// Two small frames, so that a whole stream fits a pipe's buffer.
const std::vector<std::string> kSmallRender = {"--size", "8x6", "--frames", "2"};

std::vector<std::string> renderArgs(const std::string& plugin, const std::string& y4m) {
    std::vector<std::string> args{"render", plugin, "--y4m", y4m};
    args.insert(args.end(), kSmallRender.begin(), kSmallRender.end());
    return args;
}

// A character device like /dev/<name> (null: minor 3, full: minor 7) in the
// test's folder, so that an xolfx that replaces devices with files (as root
// it can) replaces only this copy. Without root xolfx cannot replace the real
// device either, so that one serves; as root without the right to make
// device nodes the test skips instead.
bool deviceLike(const fs::path& dir, const std::string& name, unsigned minor, fs::path* device) {
    *device = dir / name;
    if (mknod(device->c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) {
        const int fd = open(device->c_str(), O_WRONLY);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        fs::remove(*device);  // a folder on a file system without devices
    }
    *device = "/dev/" + name;
    return geteuid() != 0;
}

TEST_F(XolfxTest, DevicesAndFifosAreWrittenInPlace) {
    const ToolRun toStdout = run(renderArgs(invert, "-"));
    ASSERT_EQ(toStdout.exitCode, 0);
    ASSERT_LT(toStdout.out.size(), 4096u);

    fs::path null, full;
    if (!deviceLike(dir, "null", 3, &null) || !deviceLike(dir, "full", 7, &full))
        GTEST_SKIP() << "running as root without the right to make device nodes";
    ToolRun result = run(renderArgs(invert, null.string()));
    EXPECT_EQ(result.exitCode, 0) << (result.errLines.empty() ? "" : result.errLines.back());
    EXPECT_TRUE(fs::is_character_file(null));

    // A full device fails the render, and stays a device.
    result = run(renderArgs(invert, full.string()));
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_FALSE(result.errLines.empty());
    EXPECT_EQ(result.errLines.back().rfind("xolfx: " + full.string() + ": ", 0), 0u) << result.errLines.back();
    EXPECT_NE(result.errLines.back().find("No space left on device"), std::string::npos) << result.errLines.back();
    EXPECT_TRUE(fs::is_character_file(full));

    // The reader opens first without waiting, so xolfx never blocks on the
    // FIFO, and the whole stream fits the pipe's buffer; timeout is a guard.
    ASSERT_EQ(mkfifo((dir / "pipe.y4m").c_str(), 0600), 0);
    const int reader = open((dir / "pipe.y4m").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    result = runProgram(XOLFX_PATH, renderArgs(invert, "pipe.y4m"), "", "timeout 20");
    EXPECT_EQ(result.exitCode, 0);
    std::string received(8192, '\0');
    const ssize_t got = read(reader, received.data(), received.size());
    close(reader);
    received.resize(got > 0 ? size_t(got) : 0);
    EXPECT_EQ(received, toStdout.out);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.y4m"));
    EXPECT_TRUE(temporaryFiles(dir).empty());
}

TEST_F(XolfxTest, SymlinksAreFollowedToTheFileTheyNameWhichIsReplacedWhole) {
    const std::string stream = run(renderArgs(invert, "-")).out;
    const fs::path old = dir / "real" / "old.y4m";
    fs::create_directories(dir / "real");
    fs::create_symlink("real/old.y4m", dir / "to-old.y4m");
    fs::create_symlink("to-old.y4m", dir / "chain.y4m");
    fs::create_symlink("new/made.y4m", dir / "dangling.y4m");
    fs::path null;
    if (!deviceLike(dir, "null", 3, &null))
        GTEST_SKIP() << "running as root without the right to make device nodes";
    fs::create_symlink(null, dir / "to-null.y4m");
    struct Case {
        std::string link;
        fs::path target;  // empty: a device
    };
    const Case cases[] = {
        {"to-old.y4m", old},
        {"chain.y4m", old},
        {"dangling.y4m", dir / "new" / "made.y4m"},
        {"to-null.y4m", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::ofstream(old) << "old contents";
        ToolRun result = run(renderArgs(invert, c.link));
        EXPECT_EQ(result.exitCode, 0) << (result.errLines.empty() ? "" : result.errLines.back());
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        if (!c.target.empty()) {
            EXPECT_EQ(readFile(c.target), stream);
        }
        EXPECT_TRUE(fs::is_character_file(null));
    }
    EXPECT_TRUE(temporaryFiles(dir).empty());
}

// Starts xolfx in dir with standard output and error in files and the
// stopping signals at their defaults; returns its process id.
pid_t startXolfx(const fs::path& dir, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 1, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> all{XOLFX_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, XOLFX_PATH, &files, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits until done() holds, at most 20 seconds.
template <typename Done>
bool waitFor(const Done& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST_F(XolfxTest, AStoppedRenderRemovesItsUnfinishedFilesAndEndsByTheSignal) {
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Far more frames than the test waits for.
        const pid_t pid = startXolfx(dir, {"render", invert, "--size", "64x36", "--frames", "1000000", "--y4m",
                                           "video.y4m", "--out", "frames"});
        ASSERT_GT(pid, 0);
        const fs::path unfinished = dir / ("video.y4m.tmp-" + std::to_string(pid));
        const bool started = waitFor([&] { return fs::exists(unfinished) && fs::exists(dir / "frames"); });
        kill(pid, signal);
        int status = 0;
        const bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(started);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        EXPECT_EQ(temporaryFiles(dir), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir / "video.y4m"));
        const std::string err = readFile(dir / "stderr.txt");
        EXPECT_NE(err.find("xolfx: interrupted\n"), std::string::npos) << err;
        fs::remove_all(dir / "frames");
    }
}

}  // namespace
