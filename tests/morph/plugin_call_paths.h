// Driving a morph plug-in through each call path a host may use, with a
// chosen OpenMP thread count, so tests can compare the frames byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <omp.h>

#include <cstdint>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/plugin_host.h"

struct RenderCase {
    uint32_t width, height, depth, orientation;
    std::vector<std::pair<uint32_t, float>> params;
};

struct Rendering {
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint32_t> results;
};

// A call path: the function code, and for code 16 whether the host's output
// is its input buffer.
struct CallPath {
    uint32_t code;
    bool inPlace;
};

// Creates the instance on a fresh thread, where the random generator starts
// at 1, so every call gets the same maps; then renders `count` frames of the
// same input through one call path with the given OpenMP thread count.
inline Rendering renderOnFreshThread(const LoadedPlugin& plugin, const RenderCase& c, CallPath path, int threads,
                                     int count, const std::vector<uint8_t>& input) {
    Rendering out;
    std::thread worker([&] {
        omp_set_num_threads(threads);
        FFInstanceID instance = instantiatePlugin(plugin, c.width, c.height, c.depth, c.orientation);
        if (!instance) {
            out.results.push_back(FF_FAIL);
            return;
        }
        for (const auto& [index, value] : c.params)
            setParameter(plugin, instance, index, value);
        const int w = int(c.width), h = int(c.height), bpp = c.depth == 2 ? 4 : 3;
        for (int i = 0; i < count; ++i) {
            std::vector<uint8_t> frame = input;
            if (path.code == FF_PROCESSFRAME) {
                out.results.push_back(processInPlace(plugin, instance, frame.data()));
            } else if (path.code == FF_PROCESSFRAMECOPY) {
                out.results.push_back(processCopy(plugin, instance, input.data(), frame.data()));
            } else {
                const uint8_t* source = path.inPlace ? frame.data() : input.data();
                out.results.push_back(processMulti(plugin, instance, source, frame.data(), w, h, bpp));
            }
            out.frames.push_back(std::move(frame));
        }
        out.results.push_back(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance));
    });
    worker.join();
    return out;
}

// Renders three frames of each case through code 16 with 8 threads, then
// through codes 3 and 14, code 16 in place, and with 1 thread, and expects
// the same results and bytes every time (and frames that differ from the input).
inline void expectSameFramesOnEveryCallPath(const LoadedPlugin& plugin, std::span<const RenderCase> cases) {
    const CallPath reference{FF_PROCESSFRAMEMULTI, false};
    const std::pair<CallPath, int> variants[] = {{{FF_PROCESSFRAME, false}, 8},
                                                 {{FF_PROCESSFRAMECOPY, false}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 8},
                                                 {{FF_PROCESSFRAMEMULTI, false}, 1},
                                                 {{FF_PROCESSFRAMEMULTI, true}, 1}};
    const int frames = 3;
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.depth << " orientation "
                                        << c.orientation);
        const std::vector<uint8_t> input = makeTestFrame(int(c.width), int(c.height), c.depth == 2 ? 4 : 3);
        const Rendering expected = renderOnFreshThread(plugin, c, reference, 8, frames, input);
        ASSERT_EQ(expected.results, std::vector<uint32_t>(frames + 1, FF_SUCCESS));
        for (const auto& frame : expected.frames)
            EXPECT_NE(frame, input);
        for (const auto& [path, threads] : variants) {
            SCOPED_TRACE(testing::Message() << "code " << path.code << (path.inPlace ? " in place, " : ", ")
                                            << threads << " threads");
            const Rendering r = renderOnFreshThread(plugin, c, path, threads, frames, input);
            EXPECT_EQ(r.results, expected.results);
            for (int i = 0; i < frames; ++i)
                EXPECT_TRUE(r.frames[i] == expected.frames[i]) << "frame " << i;
        }
    }
}
