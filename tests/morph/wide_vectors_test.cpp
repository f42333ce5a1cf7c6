// The AVX2 loops of the engine against the 128-bit loops every x86-64 runs:
// a stream of frames with new input every frame, a morph running and the
// parameters moving gives the same output bytes, the same current map and
// the same motion state after every frame on both paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/morph/morph_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

// Random maps inside the builders' contract: coordinates below 1020 x the
// geometry and below 1024 x the whole map pixels, shade weights 0..255.
void fillRandomMaps(MorphInstance& m, uint32_t seed) {
    std::mt19937 random(seed);
    const MorphGeometry& g = m.geometry;
    const int n = g.mapWidth * g.mapHeight;
    const uint32_t limitX = std::min(uint32_t(1020.0 * g.geomWidth), 1024u * uint32_t(g.mapWidth));
    const uint32_t limitY = std::min(uint32_t(1020.0 * g.geomHeight), 1024u * uint32_t(g.mapHeight));
    auto fill = [&](MorphMapEntry* map) {
        for (int k = 0; k < n; ++k) {
            map[k].srcX = int32_t(random() % limitX);
            map[k].srcY = int32_t(random() % limitY);
            map[k].shade = int16_t(random() % 256);
        }
    };
    // Both instances start with the same padding bytes, which the step keeps.
    std::memset(m.obj->fCurrentMap, 0, sizeof(MorphMapEntry) * size_t(n));
    fill(m.obj->fCurrentMap);
    for (int s = 0; s < 3; ++s)
        fill(m.obj->fTargetMaps[s]);
    refreshRenderMap(m.obj, 0, n);
}

struct StreamCase {
    const char* name;
    int width, height, bytesPerPixel;
    uint32_t orientation;
    bool inPlace;
};

// Parameters of frame i: the target changes on most frames (a morph runs),
// one frame settles at once ("Map Blend" 1), and shading and fade run
// through their cases.
struct FrameSettings {
    float swirlerMap, mapBlend, shade, alphaShade, fxAmount;
};
constexpr FrameSettings kFrames[] = {
    {0.6f, 0.2f, 0.75f, 0.0f, 1.0f},  {0.9f, 0.2f, 1.0f, 0.5f, 1.0f},  {0.3f, 0.5f, 0.4f, 0.9f, 0.6f},
    {0.3f, 1.0f, 0.75f, 0.0f, 1.0f},  {0.3f, 1.0f, 0.0f, 0.7f, 0.3f},  {0.8f, 0.9f, 0.6f, 0.2f, 0.0f},
    {0.55f, 0.35f, 0.9f, 1.0f, 0.8f}, {0.1f, 0.2f, 0.2f, 0.0f, 1.0f},
};

TEST(WideVectors, StreamOfFramesGivesTheBaselineBytesAndState) {
    if (!wideVectorsAvailable())
        GTEST_SKIP() << "no AVX2 on this CPU";
    WideVectorsChoice restore;
    // Sizes not multiples of each other nor of the 8-pixel steps; one is
    // quarter size.
    const StreamCase cases[] = {
        {"32-bit backward", 263, 149, 4, 1, false}, {"32-bit forward", 263, 149, 4, 2, false},
        {"24-bit backward", 211, 97, 3, 1, false},  {"32-bit in place", 149, 263, 4, 1, true},
        {"32-bit quarter", 4107, 37, 4, 1, false},  {"24-bit quarter", 4107, 37, 3, 2, false},
    };
    for (const StreamCase& c : cases) {
        MorphInstance base(c.width, c.height, c.bytesPerPixel, c.orientation);
        MorphInstance wide(c.width, c.height, c.bytesPerPixel, c.orientation);
        ASSERT_TRUE(base.obj && wide.obj) << c.name;
        fillRandomMaps(base, 17);
        fillRandomMaps(wide, 17);
        const int n = base.geometry.mapWidth * base.geometry.mapHeight;
        for (MorphInstance* m : {&base, &wide}) {
            m->set(kCosXSinX, 0.3f);
            m->set(kSinYSinY, 0.7f);
            m->set(kTransposeX, 0.2f);
        }
        uint32_t frameNumber = 0;
        for (const FrameSettings& f : kFrames) {
            SCOPED_TRACE(testing::Message() << c.name << " frame " << frameNumber);
            const std::vector<uint8_t> input =
                makeTestFrame(c.width, c.height, c.bytesPerPixel, 100 + frameNumber++);
            std::vector<uint8_t> outputs[2];
            MorphInstance* instances[2] = {&base, &wide};
            for (int w = 0; w < 2; ++w) {
                MorphInstance& m = *instances[w];
                m.set(kSwirlerMap, f.swirlerMap);
                m.set(kMapBlend, f.mapBlend);
                m.set(kShadeAmount, f.shade);
                m.set(kAlphaShade, f.alphaShade);
                m.set(kFxAmount, f.fxAmount);
                setWideVectorsForTesting(w == 1);
                outputs[w] = c.inPlace ? input : std::vector<uint8_t>(input.size(), 0x33);
                ASSERT_EQ(m.frame(c.inPlace ? outputs[w].data() : input.data(), outputs[w].data()), FF_SUCCESS);
            }
            ASSERT_TRUE(outputs[0] == outputs[1]);
            ASSERT_EQ(std::memcmp(base.obj->fCurrentMap, wide.obj->fCurrentMap, sizeof(MorphMapEntry) * size_t(n)), 0);
            EXPECT_EQ(base.obj->morphProgress, wide.obj->morphProgress);
            EXPECT_EQ(base.obj->phaseX, wide.obj->phaseX);
            EXPECT_EQ(base.obj->phaseY, wide.obj->phaseY);
            EXPECT_EQ(base.obj->scrollX, wide.obj->scrollX);
            EXPECT_EQ(base.obj->scrollY, wide.obj->scrollY);
        }
    }
}

}  // namespace
