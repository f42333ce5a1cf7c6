// The renderer's loops (four pixels at a time, single pixels at the end of a
// run, every shading and finish, both walks) against the pixel formula
// written out plainly, on random maps, shade weights of any value and
// random index tables.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/morph/morph_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

struct Scene {
    std::vector<uint8_t> source;
};

// Random current map, render map and index tables for the instance.
Scene makeScene(MorphInstance& m, uint32_t seed) {
    std::mt19937 random(seed);
    const MorphGeometry& g = m.geometry;
    const int n = g.mapWidth * g.mapHeight;
    for (int k = 0; k < n; ++k) {
        MorphMapEntry& e = m.obj->fCurrentMap[k];
        e.srcX = int32_t(random() % (1024u * uint32_t(g.mapWidth)));
        e.srcY = int32_t(random() % (1024u * uint32_t(g.mapHeight)));
        e.shade = int16_t(random());
    }
    refreshRenderMap(m.obj, 0, n);
    for (int32_t j = 0; j < 4 * g.mapWidth; ++j)
        m.obj->fFrameIndexX[j] = int32_t(random() % uint32_t(g.mapWidth));
    for (int32_t j = 0; j < 4 * g.mapHeight; ++j)
        m.obj->fFrameIndexY[j] = int32_t(random() % uint32_t(g.mapHeight));
    return Scene{makeTestFrame(m.width, m.height, m.bytesPerPixel, seed)};
}

// The picture the map gives, pixel by pixel.
std::vector<uint8_t> expectedPicture(const MorphInstance& m, const Scene& s, int shadeLevel, int alphaLevel,
                                     bool forward) {
    const MorphGeometry& g = m.geometry;
    const int n = g.mapWidth * g.mapHeight, p = m.bytesPerPixel, scale = g.quarterSizeMode ? 4 : 1;
    std::vector<uint8_t> picture(size_t(n) * p);
    for (int i = 0; i < n; ++i) {
        const MorphMapEntry& e = m.obj->fCurrentMap[forward ? i : n - 1 - i];
        const int cx = m.obj->fFrameIndexX[e.srcX >> 8] * scale, cy = m.obj->fFrameIndexY[e.srcY >> 8] * scale;
        const uint8_t* from = &s.source[(size_t(cy) * m.width + cx) * p];
        const int colour = ((e.shade * shadeLevel) >> 8) + 255 - shadeLevel;
        const int fourth = ((e.shade * alphaLevel) >> 8) + 255 - alphaLevel;
        for (int c = 0; c < p; ++c) {
            const int factor = c < 3 ? colour : fourth;
            const bool shaded = c < 3 ? shadeLevel > 0 : shadeLevel > 0 && alphaLevel > 0;
            picture[size_t(i) * p + c] = shaded ? uint8_t((from[c] * factor) >> 8) : from[c];
        }
    }
    return picture;
}

TEST(Render, EveryLoopGivesThePixelFormula) {
    struct Size {
        int width, height;
    };
    // Odd counts end runs on single pixels; the larger sizes span several
    // blocks; the last is quarter size.
    const Size sizes[] = {{1, 1}, {7, 5}, {131, 67}, {4103, 9}};
    const int pixelSizes[] = {3, 4};
    const float levels[][2] = {{0.0f, 0.0f}, {0.0f, 0.8f}, {0.6f, 0.0f}, {1.0f, 0.3f}};
    // No fade: the picture; 255: a full fade; others: a blend.
    const int fades[] = {-1, 255, 100, 0};
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        for (int p : pixelSizes) {
            for (uint32_t orientation : {1u, 2u}) {
                MorphInstance m(size.width, size.height, p, orientation);
                ASSERT_NE(m.obj, nullptr);
                const Scene scene = makeScene(m, ++seed);
                const size_t pictureBytes = size_t(m.geometry.mapWidth) * m.geometry.mapHeight * p;
                for (const auto& level : levels) {
                    m.set(kShadeAmount, level[0]);
                    m.set(kAlphaShade, level[1]);
                    const std::vector<uint8_t> expected =
                        expectedPicture(m, scene, levelOf(level[0]), levelOf(level[1]), orientation == 2);
                    for (int fx : fades) {
                        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << "x" << p
                                                        << " orientation " << orientation << " shade " << level[0]
                                                        << " alpha " << level[1] << " fade " << fx);
                        if (fx < 0) {
                            renderThroughMap(m.obj, m.geometry, scene.source.data(), p);
                            ASSERT_EQ(std::memcmp(m.obj->fEffectFrame, expected.data(), pictureBytes), 0);
                            continue;
                        }
                        if (m.geometry.quarterSizeMode)
                            continue;  // the fade is fused at full size only
                        std::vector<uint8_t> faded(scene.source.size()), fused(scene.source.size());
                        applyFxAmount(faded.data(), scene.source.data(), expected.data(), m.width, m.height, p, fx);
                        const FusedFade fade{fused.data(), fx};
                        renderThroughMap(m.obj, m.geometry, scene.source.data(), p, &fade);
                        ASSERT_EQ(fused, faded);
                    }
                }
            }
        }
    }
}

}  // namespace
