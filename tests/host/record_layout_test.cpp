// The host-facing records keep the field offsets hosts were built against,
// at either pointer width.
#include <gtest/gtest.h>

#include <cstddef>

#include "host/ff_records.h"

namespace {

// P holds the pointer width in bytes, 4 or 8. Every test here picks its 32-bit or 64-bit
// expectations by P, so one table serves both builds.
constexpr size_t P = sizeof(void*);

// Each case holds the offset offsetof computes at compile time, plus the offsets expected with
// 4-byte and 8-byte pointers. Where the two columns agree, as for uniqueId at 8, the field does
// not move with the pointer width. Where they differ, as for extendedDataSize at 16 or 24, it
// does.
TEST(RecordLayout, FieldOffsetsFollowTheHostInterface) {
    struct Case {
        const char* field;
        size_t actual;
        size_t expected32;
        size_t expected64;
    };
    const Case cases[] = {
        {"PlugInfoStruct.uniqueId", offsetof(PlugInfoStruct, uniqueId), 8, 8},
        {"PlugInfoStruct.pluginName", offsetof(PlugInfoStruct, pluginName), 12, 12},
        {"PlugInfoStruct.pluginType", offsetof(PlugInfoStruct, pluginType), 28, 28},
        {"PlugExtendedInfoStruct.description", offsetof(PlugExtendedInfoStruct, description), 8, 8},
        {"PlugExtendedInfoStruct.about", offsetof(PlugExtendedInfoStruct, about), 12, 16},
        {"PlugExtendedInfoStruct.extendedDataSize", offsetof(PlugExtendedInfoStruct, extendedDataSize), 16, 24},
        {"PlugExtendedInfoStruct.extendedDataBlock", offsetof(PlugExtendedInfoStruct, extendedDataBlock), 20, 32},
        {"VideoInfoStruct.orientation", offsetof(VideoInfoStruct, orientation), 12, 12},
        {"ProcessFrameCopyStruct.inputFrames", offsetof(ProcessFrameCopyStruct, inputFrames), 4, 8},
        {"ProcessFrameCopyStruct.outputFrame", offsetof(ProcessFrameCopyStruct, outputFrame), 8, 16},
        {"SetParameterStruct.value", offsetof(SetParameterStruct, value), 4, 8},
        {"MultiFrameData.inputs", offsetof(MultiFrameData, inputs), 4, 8},
        {"MultiFrameData.outputCount", offsetof(MultiFrameData, outputCount), 68, 136},
        {"MultiFrameData.outputs", offsetof(MultiFrameData, outputs), 72, 144},
        {"FrameSlot.data", offsetof(FrameSlot, data), 8, 8},
        {"FrameSlot.width", offsetof(FrameSlot, width), 12, 16},
        {"FrameSlot.height", offsetof(FrameSlot, height), 16, 20},
        {"FrameSlot.ownedData", offsetof(FrameSlot, ownedData), 20, 24},
        {"FrameSlot.reserved", offsetof(FrameSlot, reserved), 24, 32},
        {"ParamDef.name", offsetof(ParamDef, name), 4, 4},
    };
    // A failing check prints the field name and does not stop the loop. So one run reports every
    // field that moved, not only the first.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, P == 4 ? c.expected32 : c.expected64) << c.field;
}

// On 64-bit builds this test checks only the MultiFrameData and FrameSlot sizes. VideoInfoStruct
// must be 16 bytes at either width.
TEST(RecordLayout, SizesMatchThePointerWidth) {
    if (P == 4) {
        EXPECT_EQ(sizeof(PlugInfoStruct), 32u);
        EXPECT_EQ(sizeof(PlugExtendedInfoStruct), 24u);
        EXPECT_EQ(sizeof(ProcessFrameCopyStruct), 12u);
        EXPECT_EQ(sizeof(SetParameterStruct), 8u);
        EXPECT_EQ(sizeof(MultiFrameData), 136u);
        EXPECT_EQ(sizeof(FrameSlot), 32u);
    } else {
        EXPECT_EQ(sizeof(MultiFrameData), 272u);
        EXPECT_EQ(sizeof(FrameSlot), 40u);
    }
    EXPECT_EQ(sizeof(VideoInfoStruct), 16u);
}

// Code 2 gives 4 bytes and code 1 gives 3. Code 0 and the unlisted code 7 both give 2, so any code
// seen here other than 1 or 2 falls back to 2 bytes.
TEST(RecordLayout, BytesPerPixelFollowsTheBitDepthCode) {
    EXPECT_EQ(bytesPerPixelFor(2), 4);
    EXPECT_EQ(bytesPerPixelFor(1), 3);
    EXPECT_EQ(bytesPerPixelFor(0), 2);
    EXPECT_EQ(bytesPerPixelFor(7), 2);
}

}  // namespace
