// The morph engine's frame: target selection, the morph, motion and index
// tables, rendering through the map and the quarter-size path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "tests/morph/map_checks.h"
#include "tests/morph/morph_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

// A value on a quarter boundary belongs to the lower quarter: 0.25 gives 1, but the next float
// above 0.25 gives 2, and 0.51 already gives 3.
TEST(TargetIndex, EachQuarterOfTheRangeHasItsIndex) {
    struct Case {
        float v;
        int index;
    };
    const Case cases[] = {{0.0f, 1}, {0.25f, 1}, {std::nextafter(0.25f, 1.0f), 2}, {0.5f, 2},
                          {0.51f, 3}, {0.75f, 3}, {std::nextafter(0.75f, 1.0f), 4}, {1.0f, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(targetIndexFor(c.v), c.index) << c.v;
}

// Copies all mapWidth × mapHeight entries, so the snapshot still holds the old values after a
// later frame rewrites fCurrentMap in place.
std::vector<MorphMapEntry> currentMap(const MorphInstance& m) {
    return {m.obj->fCurrentMap, m.obj->fCurrentMap + size_t(m.geometry.mapWidth) * m.geometry.mapHeight};
}

// The morph progress after one frame, and whether that frame changed any entry of the current map.
struct FrameRecord {
    float progress;
    bool stepped;
};

// The same test frame is fed every time, so a change in the map comes from the morph alone. The
// snapshot is taken before each frame so that each record compares the map with the state just
// before it.
std::vector<FrameRecord> runFrames(MorphInstance& m, int count) {
    std::vector<uint8_t> input = makeTestFrame(m.width, m.height, m.bytesPerPixel), output(input.size());
    std::vector<FrameRecord> frames;
    for (int i = 0; i < count; ++i) {
        const std::vector<MorphMapEntry> before = currentMap(m);
        EXPECT_EQ(m.frame(input.data(), output.data()), FF_SUCCESS);
        frames.push_back({m.obj->morphProgress, !sameEntries(before, currentMap(m))});
    }
    return frames;
}

// The progress follows p' = p + blend × (1 − p). For blend 0.2 this gives 0.2 and then 0.2 + 0.2 ×
// 0.8 = 0.36, and for 0.5 it gives 0.5 and then 0.75. framesWithStep counts the leading frames
// whose map still changed. For example, at 0.9 only the first frame changes the map, and at 1.0 no
// frame changes it even though the progress is 1.
TEST(Morph, ProgressAndStepsFollowMapBlend) {
    struct Case {
        float blend;
        int framesWithStep;
        float firstProgress, secondProgress;
    };
    const Case cases[] = {{0.2f, 20, 0.2f, 0.36f}, {0.9f, 1, 0.9f, 0.99f}, {0.99f, 0, 0.99f, 0.9999f},
                          {1.0f, 0, 1.0f, 1.0f},   {0.0f, 0, 0.0f, 0.0f},  {0.5f, 6, 0.5f, 0.75f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        MorphInstance m(64, 48);
        m.set(kMapBlend, c.blend);
        const std::vector<FrameRecord> frames = runFrames(m, 25);
        EXPECT_FLOAT_EQ(frames[0].progress, c.firstProgress);
        EXPECT_FLOAT_EQ(frames[1].progress, c.secondProgress);
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(frames[i].stepped, i < c.framesWithStep) << "frame " << i + 1;
    }
}

TEST(Morph, DefaultBlendStopsBetweenTheTwentiethAndTwentyFirstFrame) {
    MorphInstance m(64, 48);
    const std::vector<FrameRecord> frames = runFrames(m, 21);
    EXPECT_NEAR(frames[2].progress, 0.488f, 1e-6);
    EXPECT_NEAR(frames[19].progress, 0.98847f, 1e-5);
    EXPECT_NEAR(frames[20].progress, 0.99078f, 1e-5);
    EXPECT_EQ(m.obj->morphProgress, frames[20].progress);
}

// Two frames at 0.9 give 0.9 and then 0.9 + 0.9 × 0.1. The float result must equal 0.99f exactly,
// not just approximately.
TEST(Morph, MapBlendNinetyPercentStopsAtExactly99) {
    MorphInstance m(64, 48);
    m.set(kMapBlend, 0.9f);
    runFrames(m, 2);
    EXPECT_EQ(m.obj->morphProgress, 0.99f);
}

// Map Blend 0.2 gives rate 51; each step adds floor(difference * 51 / 256).
TEST(Morph, StepMovesEachFieldByTheFlooredShare) {
    MorphInstance m(64, 48);  // default "Swirler Map" 0.51: slot 1, 14 columns right, 6 rows down, shade 195
    runFrames(m, 1);
    struct Case {
        int x, y;
        int32_t srcX, srcY;
        int16_t shade;
    };
    const Case cases[] = {{0, 0, 2844, 1219, 243},
                          // The target wrapped round: negative differences round down.
                          {60, 0, 51039, 1219, 243},
                          {60, 45, 51039, 37365, 243}};
    for (const Case& c : cases) {
        // The map is row-major with 64 entries per row, so (60, 45) is entry 45 × 64 + 60 = 2940.
        const MorphMapEntry& e = m.obj->fCurrentMap[c.y * 64 + c.x];
        EXPECT_EQ(e.srcX, c.srcX) << c.x << "," << c.y;
        EXPECT_EQ(e.srcY, c.srcY) << c.x << "," << c.y;
        EXPECT_EQ(e.shade, c.shade) << c.x << "," << c.y;
    }
}

// Map Blend 0.9 gives rate 229: one step covers floor(difference * 229 / 256).
TEST(Morph, HighRateStepMovesEachFieldByItsShare) {
    MorphInstance m(64, 48);
    m.set(kMapBlend, 0.9f);
    runFrames(m, 1);
    struct Case {
        int x, y;
        int32_t srcX, srcY;
        int16_t shade;
    };
    const Case cases[] = {{0, 0, 12773, 5474, 201}, {60, 0, 15578, 5474, 201}, {60, 45, 15578, 7578, 201}};
    for (const Case& c : cases) {
        const MorphMapEntry& e = m.obj->fCurrentMap[c.y * 64 + c.x];
        EXPECT_EQ(e.srcX, c.srcX) << c.x << "," << c.y;
        EXPECT_EQ(e.srcY, c.srcY) << c.x << "," << c.y;
        EXPECT_EQ(e.shade, c.shade) << c.x << "," << c.y;
    }
}

// The 25 default frames leave "Swirler Map" at its default, which selects index 3. Each later step
// either keeps its quarter, in which case the progress continues (0.2, then 0.36), or enters a new
// quarter and restarts at 0.2. In both cases the frame moves the map.
TEST(Morph, ChangeOfIndexRestartsTheProgress) {
    MorphInstance m(64, 48);
    runFrames(m, 25);
    EXPECT_EQ(m.obj->targetIndex, 3);
    struct Step {
        float swirlerMap;
        int index;
        float progress;
    };
    // 0.2 and 0.3 share the polar slot, yet crossing 0.25 starts over.
    const Step steps[] = {{0.9f, 4, 0.2f}, {0.9f, 4, 0.36f}, {0.2f, 1, 0.2f}, {0.3f, 2, 0.2f}, {0.3f, 2, 0.36f}};
    for (const Step& s : steps) {
        m.set(kSwirlerMap, s.swirlerMap);
        const FrameRecord f = runFrames(m, 1)[0];
        EXPECT_EQ(m.obj->targetIndex, s.index);
        EXPECT_FLOAT_EQ(f.progress, s.progress);
        EXPECT_TRUE(f.stepped);
    }
}

// A larger scale gives a lower zoom level: scale 1 gives level 0 and scale 0 gives level 31. Scale
// 0.854 lands on level 4, so the level is not simply rounded to the nearest step of 1/31.
TEST(Motion, ScaleChoosesTheZoomLevel) {
    struct Case {
        float scale;
        int level;
    };
    const Case cases[] = {{1.0f, 0}, {0.5f, 15}, {0.0f, 31}, {0.854f, 4}};
    for (const Case& c : cases) {
        MorphInstance m(64, 48);
        m.set(kScaleX, c.scale);
        m.set(kScaleY, c.scale);
        const MorphMotion motion = advanceMotion(m.obj, m.geometry);
        EXPECT_EQ(motion.zoomLevelX, c.level) << c.scale;
        EXPECT_EQ(motion.zoomLevelY, c.level) << c.scale;
    }
}

// Each map column takes four consecutive index positions, so entry j reads column j/4 shifted by
// offset × side. At offset 0.25 the shift is 16 of 64 columns and 12 of 48 rows, and j = 255 reads
// (63 + 16) % 64 = 15. Two frames are run so that the tables reflect the parameters that were set.
TEST(Motion, IndexTablesRepeatEachColumnFourTimesFromTheShift) {
    struct Case {
        float offset;
        int32_t shiftX, shiftY;
    };
    const Case cases[] = {{0.0f, 0, 0}, {0.25f, 16, 12}, {0.5f, 32, 24}};
    for (const Case& c : cases) {
        MorphInstance m(64, 48);
        for (MorphParam p : {kScaleX, kScaleY})
            m.set(p, 1.0f);
        for (MorphParam p : {kTransposeX, kTransposeY})
            m.set(p, 0.5f);
        m.set(kOffsetX, c.offset);
        m.set(kOffsetY, c.offset);
        runFrames(m, 2);
        for (int32_t j = 0; j < 4 * 64; ++j)
            ASSERT_EQ(m.obj->fFrameIndexX[j], (j / 4 + c.shiftX) % 64) << "offset " << c.offset << " j " << j;
        for (int32_t j = 0; j < 4 * 48; ++j)
            ASSERT_EQ(m.obj->fFrameIndexY[j], (j / 4 + c.shiftY) % 48) << "offset " << c.offset << " j " << j;
    }
}

// Both phases moving: the horizontal wobble is 4 cos(phaseX) sin(phaseX),
// the vertical one 4 sin(phaseX) sin(phaseY), each phase stepping by its
// parameter / 32 a frame; values computed independently in double precision.
TEST(Motion, WobbleShiftsWithBothPhasesMoving) {
    // The columns are shiftX, shiftY, phaseX and phaseY. Each frame phaseX grows by 0.3 / 32 =
    // 0.009375 and phaseY by 0.7 / 32 = 0.021875, with the float rounding visible in the trailing
    // digits. Exact equality holds only if the engine evaluates in the same order and precision.
    MorphInstance m(64, 48);
    m.set(kCosXSinX, 0.3f);
    m.set(kSinYSinY, 0.7f);
    const double expected[][4] = {
        {15.199854895185851, 18.039369853465217, 0.00937500037252903, 0.02187499962747097},
        {62.39886611442625, 12.157437677810883, 0.01875000074505806, 0.04374999925494194},
        {45.59619027837188, 6.354069726327623, 0.02812500111758709, 0.06562499888241291},
        {28.79098460076149, 0.6290432361544305, 0.03750000149011612, 0.08749999850988388},
        {11.982407184705266, 42.98204665060803, 0.04687500186264515, 0.10937499813735485},
    };
    for (int frame = 0; frame < 5; ++frame) {
        const MorphMotion motion = advanceMotion(m.obj, m.geometry);
        SCOPED_TRACE(testing::Message() << "frame " << frame + 1);
        EXPECT_EQ(motion.shiftX, expected[frame][0]);
        EXPECT_EQ(motion.shiftY, expected[frame][1]);
        EXPECT_EQ(m.obj->phaseX, expected[frame][2]);
        EXPECT_EQ(m.obj->phaseY, expected[frame][3]);
    }
}

// Scrolling 384 map pixels a frame over a picture 100 wide: one wrap a frame
// cannot keep the scroll in range, but the shift is still wrapped fully.
TEST(Motion, FastScrollOnANarrowPictureKeepsTheShiftInRange) {
    // With scale 0 and transpose 1 the scroll falls by 284 each frame. The shift is then wrapped
    // into 0 to 99 whatever the number of laps. Frame 1: 50 − 284 = −234, −234 % 100 = −34, plus
    // 100 gives 66. Frame 6: 50 − 1704 = −1654, which gives 46.
    MorphInstance m(100, 100);
    m.set(kScaleX, 0.0f);
    m.set(kTransposeX, 1.0f);
    for (int frame = 1; frame <= 6; ++frame) {
        const MorphMotion motion = advanceMotion(m.obj, m.geometry);
        EXPECT_EQ(m.obj->scrollX, -284.0 * frame);
        const int expected = ((50 - 284 * frame) % 100 + 100) % 100;
        EXPECT_EQ(motion.shiftX, double(expected)) << "frame " << frame;
    }
}

// Index tables that give every map pixel its own column and row, so the
// entry (4cx << 8, 4cy << 8) reads map pixel (cx, cy).
void setIdentityIndexTables(MorphInstance& m) {
    // Four index positions per map pixel, matching entryFor's 4 × cx, so position p maps back to
    // pixel p / 4.
    for (int32_t j = 0; j < 4 * m.geometry.mapWidth; ++j)
        m.obj->fFrameIndexX[j] = j / 4;
    for (int32_t j = 0; j < 4 * m.geometry.mapHeight; ++j)
        m.obj->fFrameIndexY[j] = j / 4;
}

// Coordinates carry 8 fraction bits. For cx = 3, srcX is 12 << 8 = 3072, srcX >> 8 is 12, and the
// identity table gives 12 / 4 = 3.
MorphMapEntry entryFor(int cx, int cy, int16_t shade) {
    return MorphMapEntry{(4 * cx) << 8, (4 * cy) << 8, shade};
}

// The second size spans more than one of the renderer's blocks of pixels.
TEST(Render, OrientationChoosesTheWalk) {
    // Orientations 2 and 0x1010000 copy pixel i from source pixel i. The other listed values
    // reverse the walk, so pixel i comes from pixel n − 1 − i. Shade 0 with weight 255 makes each
    // pixel an exact copy, so only the walk is tested. refreshRenderMap runs over all n entries
    // after the map is written and before rendering.
    struct Case {
        uint32_t orientation;
        bool forward;
    };
    const Case cases[] = {{2, true}, {0x1010000, true}, {0, false}, {1, false}, {3, false}, {0x1000000, false}};
    const int sizes[][2] = {{8, 4}, {100, 50}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1], n = w * h;
        const std::vector<uint8_t> source = makeTestFrame(w, h, 4);
        for (const Case& c : cases) {
            MorphInstance m(w, h, 4, c.orientation);
            m.set(kShadeAmount, 0.0f);
            setIdentityIndexTables(m);
            for (int k = 0; k < n; ++k)
                m.obj->fCurrentMap[k] = entryFor(k % w, k / w, 255);
            refreshRenderMap(m.obj, 0, n);
            renderThroughMap(m.obj, m.geometry, source.data(), 4);
            for (int i = 0; i < n; ++i) {
                const int from = c.forward ? i : n - 1 - i;
                ASSERT_EQ(std::memcmp(m.obj->fEffectFrame + 4 * i, &source[4 * from], 4), 0)
                    << w << "x" << h << " orientation " << c.orientation << " pixel " << i;
            }
        }
    }
}

// Every entry reads map pixel (1, 1), whose source holds colour 200 and
// fourth byte 100; a quarter-size map pixel reads input pixel (4, 4).
TEST(Render, ShadingByWeightAndLevelInBothSizeModesAndWalks) {
    // Each shaded byte is floor(value × factor / 256). For the colour 200: factor 254 gives 198,
    // factor 64 gives 50 and factor 127 gives 99. The fourth byte 100 with factor 254 gives 99. A
    // shade of 0.75 gives level floor(0.75 × 255) = 191.
    struct Case {
        int bpp;
        float shade, alpha;
        int16_t weight;
        uint8_t colour, fourth;
    };
    const Case cases[] = {
        {4, 0.75f, 0.0f, 255, 198, 100},  // level 191, factor 254
        {4, 0.75f, 0.0f, 0, 50, 100},     // factor 64
        {4, 1.0f, 0.0f, 128, 99, 100},    // factor 127
        {4, 1.0f, 0.0f, 0, 0, 100},
        {4, 0.0f, 1.0f, 0, 200, 100},     // no colour shading: whole pixels copied
        {4, 0.75f, 1.0f, 0, 50, 0},       // alpha factor 0
        {4, 0.75f, 1.0f, 255, 198, 99},   // alpha factor 254
        {3, 0.75f, 1.0f, 0, 50, 0},       // no fourth byte to shade
        {3, 0.75f, 0.0f, 255, 198, 0},
        {3, 0.0f, 1.0f, 0, 200, 0},
    };
    const int sizes[][2] = {{4, 4}, {4100, 8}};
    for (const auto& size : sizes) {
        for (uint32_t orientation : {1u, 2u}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1] << " orientation " << orientation
                                                << " bpp " << c.bpp << " shade " << c.shade << " alpha "
                                                << c.alpha << " weight " << c.weight);
                MorphInstance m(size[0], size[1], c.bpp, orientation);
                ASSERT_NE(m.obj, nullptr);
                m.set(kShadeAmount, c.shade);
                m.set(kAlphaShade, c.alpha);
                setIdentityIndexTables(m);
                const int n = m.geometry.mapWidth * m.geometry.mapHeight;
                for (int k = 0; k < n; ++k)
                    m.obj->fCurrentMap[k] = entryFor(1, 1, c.weight);
                refreshRenderMap(m.obj, 0, n);
                // In quarter-size mode map pixel (1, 1) samples input pixel (4, 4), so the
                // coloured source pixel is placed at (scale, scale) of the full-width input row.
                const int scale = m.geometry.quarterSizeMode ? 4 : 1;
                std::vector<uint8_t> source(m.frameBytes(), 0);
                uint8_t* pixel = &source[(size_t(scale) * size[0] + scale) * c.bpp];
                std::memset(pixel, 200, 3);
                if (c.bpp == 4)
                    pixel[3] = 100;
                renderThroughMap(m.obj, m.geometry, source.data(), c.bpp);
                const uint8_t* picture = m.obj->fEffectFrame;
                for (int i = 0; i < n; ++i) {
                    for (int b = 0; b < c.bpp; ++b)
                        ASSERT_EQ(picture[i * c.bpp + b], b < 3 ? c.colour : c.fourth) << "pixel " << i;
                }
                // Nothing past the picture is written.
                for (size_t b = size_t(n) * c.bpp; b < m.frameBytes(); ++b)
                    ASSERT_EQ(picture[b], 0) << "byte " << b;
            }
        }
    }
}

// The map-sized picture is placed in fEffectFrame and enlarged into a borrowed buffer with 4096
// guard bytes after it. Running twice, over a 0x00 fill and a 0xFF fill, shows that every frame
// byte is written. The untouched guards show that nothing is written past the frame. 4097 × 5
// covers sides that are not multiples of 4.
TEST(QuarterSize, EnlargementWritesExactlyTheFrame) {
    const int cases[][3] = {{4100, 8, 4}, {4100, 8, 3}, {4097, 5, 3}, {8, 4101, 4}};
    for (const auto& c : cases) {
        const int w = c[0], h = c[1], p = c[2];
        SCOPED_TRACE(testing::Message() << w << "x" << h << "x" << p);
        MorphInstance m(w, h, p);
        ASSERT_NE(m.obj, nullptr);
        const std::vector<uint8_t> picture = makeTestFrame(m.geometry.mapWidth, m.geometry.mapHeight, p);
        std::memcpy(m.obj->fEffectFrame, picture.data(), picture.size());
        const size_t bytes = m.frameBytes(), guard = 4096;
        std::vector<uint8_t> results[2];
        uint8_t* own = m.obj->fUpscaledFrame;
        for (int fill = 0; fill < 2; ++fill) {
            results[fill].assign(bytes + guard, fill ? 0xFF : 0x00);
            m.obj->fUpscaledFrame = results[fill].data();
            EXPECT_EQ(upscaleQuarterFrame(m.obj, m.geometry, p), 0);
            for (size_t b = bytes; b < bytes + guard; ++b)
                ASSERT_EQ(results[fill][b], fill ? 0xFF : 0x00) << "guard byte " << b - bytes;
        }
        // The instance's own buffer is put back before the vectors go out of scope, so that the
        // instance later releases its own allocation rather than a vector's storage.
        m.obj->fUpscaledFrame = own;
        // Both fills were overwritten completely when the results agree.
        EXPECT_EQ(std::memcmp(results[0].data(), results[1].data(), bytes), 0);
    }
}

// A frame through one of the three call paths of plugMain.
FFMixed callPath(MorphInstance& m, uint32_t code, const uint8_t* input, uint8_t* output) {
    // FF_PROCESSFRAME works in place, so the input is first copied into the output.
    // FF_PROCESSFRAMECOPY gets a struct with one input. Any other code gets a host frame record. r
    // and copy live on this stack frame until the call returns.
    HostFrameRecord r;
    void* inputs[1] = {const_cast<uint8_t*>(input)};
    ProcessFrameCopyStruct copy{1, inputs, output};
    FFMixed argument;
    if (code == FF_PROCESSFRAME) {
        std::memcpy(output, input, m.frameBytes());
        argument = mixedPointer(output);
    } else if (code == FF_PROCESSFRAMECOPY) {
        argument = mixedPointer(&copy);
    } else {
        makeHostFrameRecord(&r, input, output, m.width, m.height, m.bytesPerPixel);
        argument = mixedPointer(&r.record);
    }
    return callShiftedMaps(code, argument, m.head());
}

// The first good frame creates each call path's buffers, so the injected failure hits the resize
// on the next call. With successes set to 0 the first allocation fails, and with 1 the second one
// does. For FF_PROCESSFRAME the held pattern itself is the input, so an unchanged output shows
// that nothing was written over it.
TEST(QuarterSize, ResizeAllocationFailureReturnsMinusFourAndLeaksNothing) {
    const std::vector<uint8_t> input = makeTestFrame(4100, 8, 4);
    for (uint32_t code : {FF_PROCESSFRAME, FF_PROCESSFRAMECOPY, FF_PROCESSFRAMEMULTI}) {
        for (long successes : {0L, 1L}) {
            SCOPED_TRACE(testing::Message() << "code " << code << ", failing after " << successes);
            MorphInstance m(4100, 8, 4);
            std::vector<uint8_t> output(input.size());
            // A good frame first, so the call path's own buffers exist.
            ASSERT_EQ(callPath(m, code, input.data(), output.data()).UIntValue, FF_SUCCESS);
            std::vector<uint8_t> held(input.size(), 0x5A), out = held;
            const long live = liveAllocationCount();
            setAllocationFailureAfter(successes);
            const FFMixed r = callPath(m, code, code == FF_PROCESSFRAME ? held.data() : input.data(), out.data());
            // Failures are switched off before any check, so the allocations made by the
            // assertions succeed.
            setAllocationFailureAfter(-1);
            // Through plugMain the error −4 arrives as a pointer-valued FFMixed. The live
            // allocation count must return to its value before the call.
            EXPECT_EQ(r.PointerValue, reinterpret_cast<void*>(intptr_t(-4)));
            EXPECT_EQ(liveAllocationCount(), live);
            // Nothing is cross-faded; the copy call alone clears its output.
            if (code != FF_PROCESSFRAMECOPY) {
                EXPECT_EQ(out, held);
            }
        }
    }
    // The engine's own result, without an adapter.
    MorphInstance m(4100, 8, 4);
    std::vector<uint8_t> output(input.size(), 0x5A), held = output;
    setAllocationFailureAfter(0);
    // Without an adapter the engine returns −4 as a uint32_t, so it is compared after a cast to
    // int32_t. The output buffer must keep its 0x5A pattern.
    const uint32_t r = m.frame(input.data(), output.data());
    setAllocationFailureAfter(-1);
    EXPECT_EQ(int32_t(r), -4);
    EXPECT_EQ(output, held);
}

}  // namespace
