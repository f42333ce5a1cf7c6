// The test plug-in XolTestInvert loaded as a host loads it, with its
// allocator hooks. Every instance a test creates is destroyed when the test
// ends, and the test fails if the library then still holds a block.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/plug_obj.h"
#include "tests/support/plugin_host.h"

// The test plug-in's parameters.
inline constexpr uint32_t kFailFrame = 0, kFxAmount = 1, kLevel = 2, kParamCount = 3;

// FF_FAIL and the negative codes as the whole pointer-sized result.
inline constexpr uintptr_t kFailAllBits = ~uintptr_t(0);
inline uintptr_t failureCodeBits(int32_t code) {
    return uintptr_t(intptr_t(code));
}

inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline int bytesPerPixelOfDepth(uint32_t bitDepth) {
    return bitDepth == 2 ? 4 : 3;
}

// What the plug-in makes of a frame at "FX Amount" 1: every colour byte
// inverted, the fourth byte of 4-byte pixels kept.
inline std::vector<uint8_t> invertedFrame(const std::vector<uint8_t>& frame, int bytesPerPixel) {
    std::vector<uint8_t> out = frame;
    for (size_t i = 0; i < out.size(); ++i)
        if (bytesPerPixel != 4 || i % 4 != 3)
            out[i] = uint8_t(255 - out[i]);
    return out;
}

inline bool slotIsEmpty(const FrameSlot* slot) {
    return slot->state == kFrameSlotEmpty && slot->bytesPerPixel == 0 && slot->data == nullptr &&
           slot->width == 0 && slot->height == 0 && slot->ownedData == nullptr && slot->reserved[0] == 0 &&
           slot->reserved[1] == 0;
}

class InvertPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(loadPlugin(pluginPath("XolTestInvert"), &plugin, &error)) << error;
        failAllocationAfter =
            reinterpret_cast<void (*)(long)>(pluginSymbol(plugin, "xolTestFailAllocationAfter"));
        liveAllocations = reinterpret_cast<long (*)()>(pluginSymbol(plugin, "xolTestLiveAllocations"));
        ASSERT_NE(failAllocationAfter, nullptr);
        ASSERT_NE(liveAllocations, nullptr);
        startAllocations = liveAllocations();
    }

    void TearDown() override {
        if (!failAllocationAfter || !liveAllocations) {
            unloadPlugin(&plugin);
            return;
        }
        failAllocationAfter(-1);
        for (FFInstanceID instance : instances)
            EXPECT_EQ(callRaw(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), uintptr_t(FF_SUCCESS));
        EXPECT_EQ(liveAllocations(), startAllocations) << "blocks left allocated";
        unloadPlugin(&plugin);
    }

    FFInstanceID create(uint32_t width, uint32_t height, uint32_t bitDepth, uint32_t orientation = 1) {
        FFInstanceID instance = instantiatePlugin(plugin, width, height, bitDepth, orientation);
        if (instance)
            instances.push_back(instance);
        return instance;
    }

    void destroy(FFInstanceID instance) {
        instances.erase(std::find(instances.begin(), instances.end(), instance));
        EXPECT_EQ(callRaw(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), uintptr_t(FF_SUCCESS));
    }

    static PlugObj* record(FFInstanceID instance) {
        return static_cast<PlugObj*>(instance);
    }

    // The 16-byte display field that code 7 answers with.
    std::string display(FFInstanceID instance, uint32_t index) {
        auto* field = static_cast<const char*>(callPlugin(plugin, FF_GETPARAMETERDISPLAY, mixedNumber(index), instance)
                                                   .PointerValue);
        EXPECT_EQ(field, record(instance)->params[index].displayText);
        return std::string(field, 16);
    }

    uintptr_t parameterBits(FFInstanceID instance, uint32_t index) {
        return callRaw(plugin, FF_GETPARAMETER, mixedNumber(index), instance);
    }

    // Runs a call with standard error captured; the error reports it wrote.
    template <typename Call>
    static std::vector<ErrorReportLine> reportsOf(Call call) {
        ReportCapture capture;
        startCapture(&capture);
        call();
        return finishCapture(&capture);
    }

    LoadedPlugin plugin;
    void (*failAllocationAfter)(long) = nullptr;
    long (*liveAllocations)() = nullptr;
    long startAllocations = 0;
    std::vector<FFInstanceID> instances;
};
