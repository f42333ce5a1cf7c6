// XolLumaPush1's push strength and map, as unit steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/host_interface.h"
#include "tests/support/plugin_host.h"
#include "warp/lumapush_map.h"

namespace {

TEST(LumaPushMap, PushFactorFromParameters) {
    struct Case {
        float strength, fineTune, invert;
        int32_t push;
    };
    // The inverted brightness is folded into the sign of the push.
    const Case cases[] = {{0.0f, 0.0f, 1.0f, -8192}, {1.0f, 1.0f, 1.0f, 8192},  {0.51f, 0.55f, 1.0f, 178},
                          {0.5f, 0.5f, 1.0f, 0},     {0.51f, 0.55f, 0.5f, -178}, {0.51f, 0.55f, 0.51f, 178},
                          {0.3f, 0.9f, 1.0f, -3046}, {0.3f, 0.9f, 0.0f, 3046}};
    for (const Case& c : cases) {
        ParamSlot params[kLumaPushParamCount] = {};
        params[kStrength].value = c.strength;
        params[kFineTune].value = c.fineTune;
        params[kInvert].value = c.invert;
        params[kLumaFxAmount].value = 1.0f;
        EXPECT_EQ(pushFactorFor(params), c.push) << c.strength << ", " << c.fineTune << ", " << c.invert;
    }
}

struct Pixel {
    uint8_t r, g, b, fourth;
};

std::vector<uint8_t> frameOf(const std::vector<Pixel>& pixels, int bpp) {
    std::vector<uint8_t> frame;
    for (const Pixel& p : pixels) {
        frame.insert(frame.end(), {p.r, p.g, p.b});
        if (bpp == 4)
            frame.push_back(p.fourth);
    }
    return frame;
}

std::vector<LumaMapEntry> mapOf(const std::vector<uint8_t>& frame, int width, int height, int bpp, int32_t push) {
    std::vector<LumaMapEntry> map(size_t(width) * height, LumaMapEntry{-1, -1, 0});
    buildLumaMapRows(map.data(), frame.data(), width, height, bpp, push, 0, height);
    return map;
}

// One row of brightness 0, 0, 765, 765: the push rounds toward minus
// infinity (765 * 178 / 256 gives 531, -765 gives -532), the last pixel's
// right neighbour is the first, and offsets wrap as often as needed.
TEST(LumaPushMap, ShiftsRoundDownAndWrap) {
    const std::vector<Pixel> row = {{0, 0, 0, 1}, {0, 0, 0, 2}, {255, 255, 255, 3}, {255, 255, 255, 4}};
    for (int bpp : {3, 4}) {
        const std::vector<LumaMapEntry> map = mapOf(frameOf(row, bpp), 4, 1, bpp, 178);
        const int16_t expected[] = {0, 0, 2, 3};
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(map[x].srcX, expected[x]) << x;
            EXPECT_EQ(map[x].srcY, 0);
            EXPECT_EQ(map[x].weight, 255);
        }
        // The fourth byte travels with its pixel, unscaled.
        std::vector<uint8_t> picture(4 * size_t(bpp));
        applyLumaMapRows(LumaPushTarget{picture.data(), nullptr, {}, false}, map.data(), frameOf(row, bpp).data(), 4,
                         bpp, 0, 1);
        const std::vector<Pixel> pictured = {{0, 0, 0, 1}, {0, 0, 0, 1}, {254, 254, 254, 3}, {254, 254, 254, 4}};
        EXPECT_EQ(picture, frameOf(pictured, bpp)) << bpp;
    }
}

// Coordinates wrap as 16-bit values before they wrap into the frame:
// 9999 + 24480 reads as -31057, which wraps to 8943; the first pixel's
// 0 - 24480 wraps to 5520.
TEST(LumaPushMap, WideFramesWrapThe16BitCoordinate) {
    std::vector<Pixel> row(10000, Pixel{0, 0, 0, 0});
    row[0] = Pixel{255, 255, 255, 0};
    const std::vector<LumaMapEntry> map = mapOf(frameOf(row, 3), 10000, 1, 3, 8192);
    EXPECT_EQ(map[9999].srcX, 8943);
    EXPECT_EQ(map[0].srcX, 5520);
}

TEST(LumaPushMap, FramesOnePixelWideOrHighPointAtTheirOwnColumnOrRow) {
    std::vector<Pixel> line;
    for (int i = 0; i < 7; ++i)
        line.push_back(Pixel{uint8_t(i * 40), uint8_t(255 - i * 30), uint8_t(i * i * 5), 0});
    const std::vector<uint8_t> frame = frameOf(line, 4);
    for (int32_t push : {8192, -8192, 178}) {
        const std::vector<LumaMapEntry> column = mapOf(frame, 1, 7, 4, push);
        const std::vector<LumaMapEntry> row = mapOf(frame, 7, 1, 4, push);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(column[i].srcX, 0) << push << " row " << i;
            EXPECT_TRUE(column[i].srcY >= 0 && column[i].srcY < 7);
            EXPECT_EQ(row[i].srcY, 0) << push << " column " << i;
            EXPECT_TRUE(row[i].srcX >= 0 && row[i].srcX < 7);
        }
    }
}

// Entries computed independently for a 5 x 4 frame: the next row of the
// last row is row 0, and both push directions wrap in both axes. A push
// of 1234 gives what the inverted brightness gives with -1234.
TEST(LumaPushMap, EntriesOfASmallFrame) {
    const int w = 5, h = 4;
    std::vector<Pixel> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto channel = [&](int c) { return uint8_t((x * 37 + y * 91 + c * 53 + x * y * 11) % 256); };
            pixels.push_back(Pixel{channel(0), channel(1), channel(2), 0});
        }
    struct Expected {
        int32_t push;
        int16_t src[4][5][2];
    };
    const Expected cases[] = {
        {-1234,
         {{{4, 0}, {0, 0}, {1, 3}, {2, 2}, {4, 1}},
          {{0, 3}, {0, 1}, {1, 2}, {2, 1}, {3, 2}},
          {{0, 2}, {1, 0}, {3, 1}, {3, 0}, {4, 1}},
          {{2, 0}, {2, 2}, {3, 1}, {4, 0}, {1, 3}}}},
        {1234,
         {{{0, 3}, {1, 3}, {2, 0}, {3, 1}, {3, 2}},
          {{4, 2}, {1, 0}, {2, 3}, {3, 0}, {4, 3}},
          {{4, 1}, {0, 3}, {0, 2}, {2, 3}, {3, 2}},
          {{2, 1}, {4, 3}, {0, 0}, {1, 1}, {1, 2}}}},
    };
    for (const Expected& c : cases) {
        const std::vector<LumaMapEntry> map = mapOf(frameOf(pixels, 3), w, h, 3, c.push);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                EXPECT_EQ(map[y * w + x].srcX, c.src[y][x][0]) << c.push << " at " << x << ", " << y;
                EXPECT_EQ(map[y * w + x].srcY, c.src[y][x][1]) << c.push << " at " << x << ", " << y;
            }
    }
}

// Rows longer than one run of the builder, and pushes that leave the frame
// by more than a side, against the map's definition written plainly: floor
// of the scaled difference, the 16-bit reading of the sum, its true modulo.
// Besides a test frame, a ramp that brightens to the right and downward:
// in the short frame every push leaves it on the same side. Neither side is
// a multiple of the other, so a wrap by the wrong side shows.
TEST(LumaPushMap, MatchesThePlainDefinitionAcrossRuns) {
    for (const auto& [w, h] : {std::pair{701, 5}, std::pair{640, 480}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        std::vector<uint8_t> ramp(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    ramp[(size_t(y) * w + x) * 4 + c] = uint8_t(c < 3 ? x / 3 + y * 8 : 0);
        for (const std::vector<uint8_t>& frame : {makeTestFrame(w, h, 4, 7), ramp}) {
            auto brightness = [&](int x, int y) {
                const uint8_t* p = &frame[(size_t(y) * w + x) * 4];
                return p[0] + p[1] + p[2];
            };
            auto wrapped = [](int v, int side) {
                const int16_t reading = int16_t(uint16_t(v));
                return int((reading % side + side) % side);
            };
            for (int32_t push : {8192, -8192, 178, -3046}) {
                const std::vector<LumaMapEntry> map = mapOf(frame, w, h, 4, push);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const int here = brightness(x, y);
                        const int dX = brightness((x + 1) % w, y) - here, dY = brightness(x, (y + 1) % h) - here;
                        const int offX = int(std::floor(push * dX / 256.0));
                        const int offY = int(std::floor(push * dY / 256.0));
                        const LumaMapEntry& e = map[size_t(y) * w + x];
                        ASSERT_EQ(e.srcX, wrapped(x + offX, w)) << push << " at " << x << ", " << y;
                        ASSERT_EQ(e.srcY, wrapped(y + offY, h)) << push << " at " << x << ", " << y;
                        ASSERT_EQ(e.weight, 255);
                    }
            }
        }
    }
}

// The frame's one-pass push gives what applying the built map gives, for
// rows longer than a run, both pixel sizes and every finish, on a band of
// rows inside the frame and on the whole frame.
TEST(LumaPushMap, PushingAtOnceMatchesTheBuiltMap) {
    const int w = 600, h = 6;
    struct Finish {
        bool toOutput, fullFade;
        int level;
    };
    const Finish finishes[] = {{false, false, 255}, {true, true, 255}, {true, false, 100}};
    for (int bpp : {3, 4})
        for (int32_t push : {178, -8192})
            for (const Finish& f : finishes)
                for (auto [rowBegin, rowEnd] : {std::pair{2, 5}, std::pair{0, h}}) {
                    SCOPED_TRACE(testing::Message() << bpp << " bytes, push " << push << ", level " << f.level
                                                    << ", rows " << rowBegin << ".." << rowEnd);
                    const std::vector<uint8_t> input = makeTestFrame(w, h, bpp, 11);
                    std::vector<uint8_t> picture[2], output[2];
                    LumaPushTarget targets[2];
                    for (int k = 0; k < 2; ++k) {
                        picture[k].assign(input.size(), 0x5A);
                        output[k].assign(input.size(), 0xA5);
                        targets[k] = LumaPushTarget{picture[k].data(), f.toOutput ? output[k].data() : nullptr,
                                                    fxAmountWeights(bpp, f.level), f.fullFade};
                    }
                    std::vector<LumaMapEntry> map(size_t(w) * (rowEnd - rowBegin));
                    buildLumaMapRows(map.data(), input.data(), w, h, bpp, push, rowBegin, rowEnd);
                    applyLumaMapRows(targets[0], map.data(), input.data(), w, bpp, rowBegin, rowEnd);
                    pushLumaRows(targets[1], input.data(), w, h, bpp, push, rowBegin, rowEnd);
                    EXPECT_EQ(picture[0], picture[1]);
                    EXPECT_EQ(output[0], output[1]);
                }
}

}  // namespace
