// Every listed plug-in refuses a handle it did not make or has destroyed:
// an instance of another library, or one of its own after deInstantiate.
// Such a handle once had its record read and written as the plug-in's own.
#include <vector>

#include "tests/robustness/listed_plugins.h"

namespace {

class ForeignHandles : public testing::TestWithParam<std::string> {};

TEST_P(ForeignHandles, CallsOnHandlesItDidNotMakeFail) {
    const LoadedPlugin& plugin = listedPlugin(GetParam());
    const LoadedPlugin& other = listedPlugin("XolTestInvert");
    ASSERT_NE(plugin.plugMain, nullptr);
    ASSERT_NE(other.plugMain, nullptr);
    const int w = 32, h = 24, bpp = 4;
    FFInstanceID own = instantiatePlugin(plugin, w, h, 2);
    FFInstanceID destroyed = instantiatePlugin(plugin, w, h, 2);
    FFInstanceID foreign = instantiatePlugin(other, w, h, 2);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(destroyed, nullptr);
    ASSERT_NE(foreign, nullptr);
    ASSERT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), destroyed), FF_SUCCESS);

    std::vector<uint8_t> frame = makeTestFrame(w, h, bpp);
    std::vector<uint8_t> output(frame.size(), 0x5A);
    const std::vector<uint8_t> frameBefore = frame, outputBefore = output;
    ReportCapture capture;
    startCapture(&capture);
    for (FFInstanceID handle : {foreign, destroyed}) {
        SCOPED_TRACE(handle == foreign ? "another library's instance" : "a destroyed instance");
        EXPECT_EQ(processInPlace(plugin, handle, frame.data()), FF_FAIL);
        EXPECT_EQ(processCopy(plugin, handle, frame.data(), output.data()), FF_FAIL);
        EXPECT_EQ(processMulti(plugin, handle, frame.data(), output.data(), w, h, bpp), FF_FAIL);
        EXPECT_FALSE(setParameter(plugin, handle, 0, 0.25f));
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETER, mixedNumber(0), handle), ~uintptr_t(0));
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETERDISPLAY, mixedNumber(0), handle), ~uintptr_t(0));
        EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), handle), FF_FAIL);
    }
    EXPECT_TRUE(finishCapture(&capture).empty());
    EXPECT_EQ(frame, frameBefore);
    EXPECT_EQ(output, outputBefore);
    // Both live instances still work and are destroyed once.
    EXPECT_EQ(processMulti(other, foreign, frame.data(), output.data(), w, h, bpp), FF_SUCCESS);
    EXPECT_EQ(processMulti(plugin, own, frame.data(), output.data(), w, h, bpp), FF_SUCCESS);
    EXPECT_EQ(callLow(other, FF_DEINSTANTIATE, mixedNumber(0), foreign), FF_SUCCESS);
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), own), FF_SUCCESS);
}

XOL_FOR_EVERY_LISTED_PLUGIN(ForeignHandles);

}  // namespace
