// Smoke test: the test plug-in loads and inverts a frame. The full suite
// of host-interface behaviour lives beside it.
#include <gtest/gtest.h>

#include "tests/support/plugin_host.h"

TEST(PlugMainSmoke, InvertsAFrameInPlace) {
    LoadedPlugin plugin;
    std::string error;
    ASSERT_TRUE(loadPlugin(pluginPath("XolTestInvert"), &plugin, &error)) << error;
    FFInstanceID instance = instantiatePlugin(plugin, 4, 2, 2);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> frame = makeTestFrame(4, 2, 4);
    std::vector<uint8_t> original = frame;
    EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(frame[i], i % 4 == 3 ? original[i] : 255 - original[i]) << i;
    EXPECT_EQ(callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), instance), FF_SUCCESS);
    unloadPlugin(&plugin);
}
