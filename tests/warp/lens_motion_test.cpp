// Lens scatter and motion with scripted random draws.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/random15.h"
#include "tests/warp/lens_test_instance.h"
#include "warp/lens/lens_motion.h"

namespace {

// Draw k (from 0) is (7919 k + 13) mod 32768.
int gDrawCount = 0;
// Each call returns the next scripted value in 0..32767 and counts itself in gDrawCount, so a test
// can check how many draws were taken.
int scriptedDraw() {
    return (gDrawCount++ * 7919 + 13) % 32768;
}

// Installs the scripted source and restarts the count for one test. The previous source comes back
// when the object goes out of scope, so later tests draw as before.
struct ScriptedDraws {
    Random15Source previous;
    ScriptedDraws() : previous(setRandom15Source(scriptedDraw)) { gDrawCount = 0; }
    ~ScriptedDraws() { setRandom15Source(previous); }
};

// Raw float bits, so comparisons are exact down to the sign of zero and the last mantissa bit.
uint32_t bitsOf(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

TEST(LensScatter, DrawsLensesInOrderThenTheAttractors) {
    ScriptedDraws draws;
    LensInstance lens(640, 480);
    ASSERT_NE(lens.obj, nullptr);
    scatterLenses(lens.obj, 768.0f);
    // Each of the 128 lenses takes 6 draws, 3 for position and 3 for velocity, then each of the 8
    // attractors takes 3.
    EXPECT_EQ(gDrawCount, 128 * 6 + 8 * 3);
    EXPECT_EQ(lens.obj->fLensesReady, 1);
    struct Expected {
        int lens;
        float x, y, z, vx, vy, vz;
    };
    // Position: draw mod 768 - 384; velocity: (draw mod 768 - 384) / 768.
    const Expected lenses[] = {{0, -371.0f, -132.0f, 107.0f, 0.4505208432674408f, -0.23828125f, 0.40625f},
                               {127, -13.0f, 226.0f, -303.0f, -0.0833333358168602f, -0.4388020932674408f,
                                -0.1276041716337204f}};
    for (const Expected& e : lenses) {
        const Vec4f& p = lens.obj->fLensPositions[e.lens];
        const Vec3f& v = lens.obj->fLensVelocities[e.lens];
        EXPECT_EQ(p.x, e.x);
        EXPECT_EQ(p.y, e.y);
        EXPECT_EQ(p.z, e.z);
        EXPECT_EQ(p.w, 1.0f);
        EXPECT_EQ(v.x, e.vx);
        EXPECT_EQ(v.y, e.vy);
        EXPECT_EQ(v.z, e.vz);
    }
    // Attractor 7 is the last to draw, so it uses the final three scripted values.
    EXPECT_EQ(lens.obj->fAttractors[7].x, 296.0f);
    EXPECT_EQ(lens.obj->fAttractors[7].y, -233.0f);
    EXPECT_EQ(lens.obj->fAttractors[7].z, 262.0f);
}

// The attractors subtract the half span before truncation, the lenses after.
TEST(LensScatter, AttractorsUseTheUntruncatedHalfSpan) {
    ScriptedDraws draws;
    LensInstance lens(641, 480);  // m = 769.2
    ASSERT_NE(lens.obj, nullptr);
    scatterLenses(lens.obj, lens.values().cloudSpan);
    // Draw 0 is 13; draw 768 is (768 * 7919 + 13) mod 32768 = 19725, and 19725 mod 769 = 500.
    EXPECT_EQ(lens.obj->fLensPositions[0].x, 13.0f - 384.0f);
    EXPECT_EQ(lens.obj->fAttractors[0].x, 500.0f - 0.5f * 769.2f);
    // Draw 3 is 23770, mod 769 = 700: the velocity divides by the untruncated span.
    EXPECT_EQ(lens.obj->fLensVelocities[0].x, float(700 - 384) / 769.2f);
}

// 40 steps of the 24 default lenses at 640x480, "Speed" 0.15, after the
// scripted scatter; the values come from an independent single-precision
// computation, and the run halves 12 velocity components and reverses 24.
TEST(LensMotion, FortyStepsMatchTheAttractionDynamics) {
    ScriptedDraws draws;
    LensInstance lens(640, 480);
    ASSERT_NE(lens.obj, nullptr);
    scatterLenses(lens.obj, 768.0f);
    // Lens 24 lies past the active count and must come out bit for bit as it was.
    const Vec4f untouched = lens.obj->fLensPositions[24];
    lens.obj->activeLensCount = 24;
    // Forty steps of moveLenses with a step scale of 8.
    for (int i = 0; i < 40; ++i)
        moveLenses(lens.obj, 768.0f, 8.0f);
    struct Expected {
        int lens;
        uint32_t bits[6];  // x, y, z, vx, vy, vz
    };
    // Expected values are raw bit patterns: x, y, z, vx, vy, vz for each lens.
    const Expected expected[] = {
        {0, {0xc35d210c, 0xc34b3c64, 0x436d88ee, 0x3ef7b689, 0xbe50d537, 0x3ed04724}},
        {7, {0xc3009536, 0xc38e121c, 0x4344a0e1, 0x40058b61, 0xbfb6c0c2, 0x400913b5}},
        {23, {0x43b266c8, 0xc33176f0, 0x4260bbf1, 0xbe3f8238, 0x3e3030f9, 0x3f0615ce}},
    };
    for (const Expected& e : expected) {
        const Vec4f& p = lens.obj->fLensPositions[e.lens];
        const Vec3f& v = lens.obj->fLensVelocities[e.lens];
        const uint32_t got[6] = {bitsOf(p.x), bitsOf(p.y), bitsOf(p.z), bitsOf(v.x), bitsOf(v.y), bitsOf(v.z)};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], e.bits[k]) << "lens " << e.lens << " component " << k;
    }
    EXPECT_EQ(std::memcmp(&lens.obj->fLensPositions[24], &untouched, sizeof untouched), 0);
}

// At width 384 the pull scale is 1: speed limit 4, wall at 32 + m / 2.
TEST(LensMotion, LimitsPullsAndWalls) {
    LensInstance lens(384, 8);
    ASSERT_NE(lens.obj, nullptr);
    const float m = 460.8f, wall = 32.0f + 0.5f * m;
    struct Case {
        const char* what;
        Vec3f position, velocity, attractor;
        float stepScale;
        Vec3f newPosition, newVelocity;
    };
    const Case cases[] = {
        {"on the attractor: no pull; at the limit kept, beyond it halved once",
         {1, 2, 3}, {4, -4, 4.5f}, {1, 2, 3}, 0.0f, {1, 2, 3}, {4, -4, 2.25f}},
        {"eight attractors 10 along x pull 8 x 15 / 100",
         {0, 0, 0}, {0, 0, 0}, {10, 0, 0}, 1.0f, {1.2f, 0, 0}, {1.2f, 0, 0}},
        {"within distance 1 the pull shrinks with the distance: 8 x 7.5, then halved",
         {0, 0, 0}, {0, 0, 0}, {0.5f, 0, 0}, 0.0f, {0, 0, 0}, {30.0f, 0, 0}},
        {"beyond a wall the component turns, the position stays",
         {wall, -wall - 2, 0}, {1, -1, 0}, {wall, -wall - 2, 0}, 1.0f, {wall + 1, -wall - 3, 0}, {-1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One instance serves every case. Each case rewrites lens 0, its velocity and all the
        // attractors.
        lens.obj->activeLensCount = 1;
        lens.obj->fLensPositions[0] = Vec4f{c.position.x, c.position.y, c.position.z, 1.0f};
        lens.obj->fLensVelocities[0] = c.velocity;
        // All attractors sit at one point, so the pull on the lens is eight equal pulls added
        // together. For example, at distance 10 each pulls 15 / 100, and 8 * 0.15 = 1.2.
        for (int j = 0; j < kAttractorCount; ++j)
            lens.obj->fAttractors[j] = c.attractor;
        moveLenses(lens.obj, m, c.stepScale);
        const Vec4f& p = lens.obj->fLensPositions[0];
        const Vec3f& v = lens.obj->fLensVelocities[0];
        // These checks allow a few units of float rounding, unlike the bit-exact checks of the
        // forty-step test.
        EXPECT_FLOAT_EQ(p.x, c.newPosition.x);
        EXPECT_FLOAT_EQ(p.y, c.newPosition.y);
        EXPECT_FLOAT_EQ(p.z, c.newPosition.z);
        EXPECT_FLOAT_EQ(v.x, c.newVelocity.x);
        EXPECT_FLOAT_EQ(v.y, c.newVelocity.y);
        EXPECT_FLOAT_EQ(v.z, c.newVelocity.z);
        EXPECT_EQ(p.w, 1.0f);
    }
}

}  // namespace
