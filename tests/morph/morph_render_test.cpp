// The renderer's loops (four pixels at a time, single pixels at the end of a
// run, every shading and finish, both walks) and the morph step (four
// entries at a time and single entries) against their formulas written out
// plainly, on random maps, values of any size and random index tables; and
// the morph step fused into the render against the two run apart.
#include <gtest/gtest.h>

#include <cstdint>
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
    WideVectorsChoice restore;
    for (bool wide : availableVectorWidths()) {
    setWideVectorsForTesting(wide);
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
                    std::vector<uint8_t> expected =
                        expectedPicture(m, scene, levelOf(level[0]), levelOf(level[1]), orientation == 2);
                    for (int fx : fades) {
                        SCOPED_TRACE(testing::Message() << (wide ? "wide " : "baseline ") << size.width << "x" << size.height << "x" << p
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
                        renderThroughMap(m.obj, m.geometry, scene.source.data(), p, {}, &fade);
                        ASSERT_EQ(fused, faded);
                    }
                }
            }
        }
    }
    }
}

// One step of a value toward its target in 32-bit wrapping arithmetic.
int32_t steppedValue(int32_t current, int32_t target, int rate) {
    const uint32_t product = (uint32_t(target) - uint32_t(current)) * uint32_t(rate);
    return int32_t(uint32_t(current) + uint32_t(int32_t(product) >> 8));
}

TEST(MorphStep, EveryEntryMovesByTheFormulaForValuesOfAnySize) {
    std::mt19937 random(7);
    const int count = 67;
    std::vector<MorphMapEntry> current(count), target(count);
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, -1, 0, 1, 255, -256};
    for (int k = 0; k < count; ++k) {
        const bool extreme = k % 3 == 0;
        current[k] = {extreme ? extremes[k % 7] : int32_t(random()), int32_t(random()), int16_t(random())};
        target[k] = {int32_t(random()), extreme ? extremes[(k + 3) % 7] : int32_t(random()),
                     int16_t(k % 5 == 0 ? -32768 : int16_t(random()))};
    }
    using Step = void (*)(MorphMapEntry*, const MorphMapEntry*, int64_t, int64_t, int);
    std::vector<std::pair<const char*, Step>> steps = {{"dispatched", morphEntries}, {"baseline", morphEntriesBaseline}};
    if (wideVectorsAvailable())
        steps.push_back({"wide", morphEntriesWide});
    for (const auto& [name, step] : steps)
    for (int rate : {1, 51, 255}) {
        // Ranges that start and end off a multiple of four and of eight.
        for (const auto& range : {std::pair<int, int>{0, count}, {3, 62}, {5, 7}, {9, 26}}) {
            std::vector<MorphMapEntry> stepped = current;
            step(stepped.data(), target.data(), range.first, range.second, rate);
            for (int k = 0; k < count; ++k) {
                SCOPED_TRACE(testing::Message() << name << " rate " << rate << " range " << range.first << ".."
                                                << range.second << " entry " << k);
                const bool inside = k >= range.first && k < range.second;
                const MorphMapEntry& c = current[k];
                const MorphMapEntry& t = target[k];
                ASSERT_EQ(stepped[k].srcX, inside ? steppedValue(c.srcX, t.srcX, rate) : c.srcX);
                ASSERT_EQ(stepped[k].srcY, inside ? steppedValue(c.srcY, t.srcY, rate) : c.srcY);
                ASSERT_EQ(stepped[k].shade, inside ? int16_t(c.shade + ((t.shade - c.shade) * rate >> 8)) : c.shade);
            }
        }
    }
}

// A frame that morphs steps the map inside the render; the next frame that
// does not brings the compact map up to date as it renders, and the frame
// after renders from the compact map alone.
TEST(MorphStep, FusedIntoTheRenderGivesTheStepThenTheRender) {
    WideVectorsChoice restore;
    for (bool wide : availableVectorWidths())
    for (uint32_t orientation : {1u, 2u}) {
        for (int p : {3, 4}) {
            setWideVectorsForTesting(wide);
            SCOPED_TRACE(testing::Message() << (wide ? "wide " : "baseline ") << "orientation " << orientation
                                            << " bpp " << p);
            MorphInstance fused(131, 67, p, orientation), apart(131, 67, p, orientation);
            const Scene scene = makeScene(fused, 11);
            makeScene(apart, 11);
            const int n = 131 * 67;
            const size_t bytes = size_t(n) * p;
            const MorphStep step{fused.obj->fTargetMaps[1], 51};
            renderThroughMap(fused.obj, fused.geometry, scene.source.data(), p, step);
            morphEntries(apart.obj->fCurrentMap, apart.obj->fTargetMaps[1], 0, n, 51);
            refreshRenderMap(apart.obj, 0, n);
            renderThroughMap(apart.obj, apart.geometry, scene.source.data(), p);
            for (int k = 0; k < n; ++k) {
                const MorphMapEntry &a = fused.obj->fCurrentMap[k], &b = apart.obj->fCurrentMap[k];
                ASSERT_TRUE(a.srcX == b.srcX && a.srcY == b.srcY && a.shade == b.shade) << "entry " << k;
            }
            ASSERT_EQ(std::memcmp(fused.obj->fEffectFrame, apart.obj->fEffectFrame, bytes), 0);
            // The first frame without a step renders from the current map and
            // brings the render map up to date; the next reads only that.
            for (const char* frame : {"refreshing", "compact"}) {
                std::memset(fused.obj->fEffectFrame, 0, bytes);
                renderThroughMap(fused.obj, fused.geometry, scene.source.data(), p);
                ASSERT_EQ(std::memcmp(fused.obj->fEffectFrame, apart.obj->fEffectFrame, bytes), 0) << frame;
            }
        }
    }
}

// A host record may claim pixels of a size the renderer does not draw: the
// picture stays as it is, but the map still takes its step.
TEST(MorphStep, PixelSizeWithoutARenderStillStepsTheMap) {
    for (int p : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "bpp " << p);
        MorphInstance stepped(37, 5), reference(37, 5);
        const Scene scene = makeScene(stepped, 5);
        makeScene(reference, 5);
        const int n = 37 * 5;
        std::memset(stepped.obj->fEffectFrame, 0x5A, stepped.frameBytes());
        renderThroughMap(stepped.obj, stepped.geometry, scene.source.data(), p,
                         MorphStep{stepped.obj->fTargetMaps[2], 200});
        morphEntries(reference.obj->fCurrentMap, reference.obj->fTargetMaps[2], 0, n, 200);
        for (int k = 0; k < n; ++k) {
            const MorphMapEntry &a = stepped.obj->fCurrentMap[k], &b = reference.obj->fCurrentMap[k];
            ASSERT_TRUE(a.srcX == b.srcX && a.srcY == b.srcY && a.shade == b.shade) << "entry " << k;
        }
        for (size_t b = 0; b < stepped.frameBytes(); ++b)
            ASSERT_EQ(stepped.obj->fEffectFrame[b], 0x5A) << "byte " << b;
    }
}

}  // namespace
