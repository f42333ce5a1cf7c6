/*
 * Runs bench_create_once as a child with posix_spawn and reads the two times it prints through a
 * pipe joined to its standard output. The child gets this process's environment with
 * OMP_NUM_THREADS set to the requested count. childEnvironment and pointers build envp and argv,
 * whose pointers aim into strings that must outlive the spawn.
 */
#include "bench/fresh_create.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// This process's environment with OMP_NUM_THREADS replaced.
std::vector<std::string> childEnvironment(int threads) {
    std::vector<std::string> env;
    // Any existing OMP_NUM_THREADS entry is dropped, so the appended one is the only one the child
    // sees.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "OMP_NUM_THREADS=", 16) != 0)
            env.emplace_back(*e);
    env.push_back("OMP_NUM_THREADS=" + std::to_string(threads));
    return env;
}

// The pointers alias the strings' buffers: the vector must not change until posix_spawn returns.
// The final null ends the array.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

bool createInFreshProcess(const std::string& pluginFile, int width, int height, int depth, int threads,
                          FreshCreation* times, std::string* error) {
    std::vector<std::string> args = {XOL_CREATE_ONCE, pluginFile, std::to_string(width), std::to_string(height),
                                     std::to_string(depth)};
    std::vector<std::string> env = childEnvironment(threads);
    std::vector<char*> argv = pointers(args), envp = pointers(env);

    int out[2];
    if (pipe(out) != 0) {
        *error = "pipe failed";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout becomes the write end and both original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end at once; while it stays open, read never reaches end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        *error = std::string("cannot start ") + XOL_CREATE_ONCE + ": " + std::strerror(spawned);
        return false;
    }
    std::string text;
    char buffer[256];
    // Reads to end of file, retrying reads interrupted by a signal; any other error stops with
    // what arrived so far.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            text.append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal or exiting nonzero fails the call even if it printed times.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "bench_create_once failed on " + pluginFile;
        return false;
    }
    if (std::sscanf(text.c_str(), "%lf %lf", &times->createMs, &times->destroyMs) != 2) {
        *error = "bench_create_once printed no times";
        return false;
    }
    return true;
}
