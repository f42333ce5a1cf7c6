// What the warp plug-in tests share beyond the checks of every plug-in: host
// slots with smaller pixels than the instance's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/support/plugin_checks.h"

// A host slot with smaller pixels than the instance's: 3-byte pixels render
// as in a 24-bit instance; smaller ones have no picture, so the call fails
// with a report and leaves the output untouched.
inline void expectSmallerPixelSlotsHandled(const LoadedPlugin& plugin,
                                           const std::vector<std::pair<uint32_t, float>>& params) {
    const int w = 64, h = 48;
    const std::vector<uint8_t> input = makeTestFrame(w, h, 3);
    std::vector<uint8_t> expected(input.size()), output(input.size());
    FFInstanceID instance24 = instantiatePlugin(plugin, w, h, 1);
    FFInstanceID instance32 = instantiatePlugin(plugin, w, h, 2);
    ASSERT_TRUE(instance24 && instance32);
    for (FFInstanceID instance : {instance24, instance32})
        for (const auto& [index, value] : params)
            setParameter(plugin, instance, index, value);
    ASSERT_EQ(processMulti(plugin, instance24, input.data(), expected.data(), w, h, 3), FF_SUCCESS);
    ASSERT_EQ(processMulti(plugin, instance32, input.data(), output.data(), w, h, 3), FF_SUCCESS);
    EXPECT_EQ(output, expected);

    for (int bpp : {0, 1, 2}) {
        std::vector<uint8_t> untouched(size_t(w) * h * 4, 0x5A);
        ReportCapture capture;
        startCapture(&capture);
        EXPECT_EQ(processMulti(plugin, instance32, input.data(), untouched.data(), w, h, bpp), FF_FAIL) << bpp;
        const std::vector<ErrorReportLine> reports = finishCapture(&capture);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].caption, "Xol_Multi");
        EXPECT_EQ(reports[0].text, "Error: No valid input data present");
        EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) { return b == 0x5A; })) << bpp;
    }
    for (FFInstanceID instance : {instance24, instance32})
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
}
