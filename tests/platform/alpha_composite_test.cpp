// Constant-alpha composites against the Porter-Duff formulas, on images whose
// rows lie apart in memory, with the destination apart and in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/alpha_composite.h"
#include "tests/support/plugin_host.h"

namespace {

// Five by three pixels keeps the reference loops small. kPadding marks the spare bytes after each
// destination row, which must still hold it after every composite.
constexpr int kWidth = 5, kHeight = 3;
constexpr uint8_t kPadding = 0xCD;

// `step` is the distance in bytes from the start of one row to the start of the next.
struct Image {
    std::vector<uint8_t> bytes;
    int step;
};

// Rows of width * channels bytes, each followed by `padding` spare bytes.
Image makeImage(int channels, int padding, uint32_t seed) {
    // For 3 channels and padding 3 the step is 5 * 3 + 3 = 18 bytes. The spare bytes come from the
    // generated frame, so they hold test data rather than a fixed value.
    const int step = kWidth * channels + padding;
    return Image{makeTestFrame(step, kHeight, 1, seed), step};
}

// Arguments in order: first source and its alpha, second source and its alpha, destination
// pointer, destination step, width, height. The tests expect 0 on success and -1 on refusal.
typedef int (*Composite)(CompositeImage, uint8_t, CompositeImage, uint8_t, uint8_t*, int, int, int);

struct Rule {
    const char* name;
    int channels;
    Composite composite;
};
const Rule kRules[] = {{"over, 3 channels", 3, alphaCompositeOverC3}, {"plus, 4 channels", 4, alphaCompositePlusC4}};

// Double-precision expectation for one byte. With 3 channels, a at weight alphaA covers b at
// weight alphaB: a = 100, alphaA = 255 gives 100 whatever b is. With 4 channels, the fourth byte
// copies a, and the others add both weighted sources, capped at 255.
double exactByte(const Rule& rule, int channel, double a, int alphaA, double b, int alphaB) {
    if (rule.channels == 3)
        return a * alphaA / 255.0 + b * alphaB * (255.0 - alphaA) / 65025.0;
    if (channel == 3)
        return a;
    return std::min(255.0, a * alphaA / 255.0 + b * alphaB / 255.0);
}

TEST(AlphaComposite, FollowsThePorterDuffRules) {
    // The pairs cover both ends of the range, equal mid weights, the two orders of an unequal
    // pair, and a near-extreme pair.
    const int alphas[][2] = {{255, 0}, {0, 255}, {255, 255}, {0, 0}, {128, 128}, {77, 200}, {200, 77}, {1, 254}};
    for (const Rule& rule : kRules) {
        // The sources get padding 3 and 7 and the destination gets 1, so no two images share a
        // step.
        const Image a = makeImage(rule.channels, 3, 1), b = makeImage(rule.channels, 7, 2);
        for (const auto& alpha : alphas) {
            SCOPED_TRACE(testing::Message() << rule.name << ", alphas " << alpha[0] << " " << alpha[1]);
            // The destination starts full of kPadding, with one spare byte per row.
            Image dst{std::vector<uint8_t>(size_t(kWidth * rule.channels + 1) * kHeight, kPadding),
                      kWidth * rule.channels + 1};
            ASSERT_EQ(rule.composite({a.bytes.data(), a.step}, uint8_t(alpha[0]), {b.bytes.data(), b.step},
                                     uint8_t(alpha[1]), dst.bytes.data(), dst.step, kWidth, kHeight),
                      0);
            // The ends of the range are exact: one source alone, at full weight.
            const bool exact = (alpha[0] == 255 && (rule.channels == 3 || alpha[1] == 0)) ||
                               (alpha[0] == 0 && alpha[1] == 255) || (alpha[0] == 0 && alpha[1] == 0);
            // `off` counts the bytes that miss their expected value: any difference for the exact
            // cases, more than one step for the others.
            int off = 0;
            for (int y = 0; y < kHeight; ++y) {
                for (int i = 0; i < kWidth * rule.channels; ++i) {
                    const double expected =
                        exactByte(rule, i % rule.channels, a.bytes[y * a.step + i], alpha[0], b.bytes[y * b.step + i],
                                  alpha[1]);
                    const double got = dst.bytes[y * dst.step + i];
                    off += exact ? got != expected : std::fabs(got - expected) > 1.0;
                }
                // The single spare byte after each row must be untouched.
                EXPECT_EQ(dst.bytes[y * dst.step + kWidth * rule.channels], kPadding) << "row " << y;
            }
            EXPECT_EQ(off, 0) << "bytes away from the exact value";
        }
    }
}

// Colour bytes of 200 + 200 at full weight saturate to 255, while each fourth byte takes the first
// source's 0x42 and never the second source's 0x99.
TEST(AlphaComposite, PlusSaturatesAndKeepsTheFourthByte) {
    std::vector<uint8_t> a(kWidth * kHeight * 4, 200), b(a.size(), 200), dst(a.size());
    for (size_t i = 3; i < a.size(); i += 4)
        a[i] = 0x42, b[i] = 0x99;
    ASSERT_EQ(alphaCompositePlusC4({a.data(), kWidth * 4}, 255, {b.data(), kWidth * 4}, 255, dst.data(), kWidth * 4,
                                   kWidth, kHeight),
              0);
    for (size_t i = 0; i < dst.size(); ++i)
        EXPECT_EQ(dst[i], i % 4 == 3 ? 0x42 : 255) << i;
}

TEST(AlphaComposite, DestinationMayBeTheFirstSource) {
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        const Image a = makeImage(rule.channels, 0, 3), b = makeImage(rule.channels, 0, 4);
        // With no padding both sources have the same step, so the in-place result can be compared
        // byte for byte with the separate one.
        std::vector<uint8_t> apart(a.bytes.size()), inPlace = a.bytes;
        ASSERT_EQ(rule.composite({a.bytes.data(), a.step}, 90, {b.bytes.data(), b.step}, 160, apart.data(), a.step,
                                 kWidth, kHeight),
                  0);
        // Here the destination pointer is the first source itself.
        ASSERT_EQ(rule.composite({inPlace.data(), a.step}, 90, {b.bytes.data(), b.step}, 160, inPlace.data(), a.step,
                                 kWidth, kHeight),
                  0);
        EXPECT_EQ(inPlace, apart);
    }
}

TEST(AlphaComposite, RefusesNullImagesAndEmptySizes) {
    for (const Rule& rule : kRules) {
        const Image a = makeImage(rule.channels, 0, 1), b = makeImage(rule.channels, 0, 2);
        const std::vector<uint8_t> untouched(a.bytes.size(), kPadding);
        std::vector<uint8_t> dst = untouched;
        const struct {
            const char* what;
            const uint8_t *pa, *pb;
            uint8_t* pd;
            int width, height;
        } cases[] = {
            {"null first source", nullptr, b.bytes.data(), dst.data(), kWidth, kHeight},
            {"null second source", a.bytes.data(), nullptr, dst.data(), kWidth, kHeight},
            {"null destination", a.bytes.data(), b.bytes.data(), nullptr, kWidth, kHeight},
            {"width 0", a.bytes.data(), b.bytes.data(), dst.data(), 0, kHeight},
            {"height 0", a.bytes.data(), b.bytes.data(), dst.data(), kWidth, 0},
            {"negative width", a.bytes.data(), b.bytes.data(), dst.data(), -1, kHeight},
        };
        for (const auto& c : cases) {
            // Each case must return -1 and leave `dst` exactly as it was.
            EXPECT_EQ(rule.composite({c.pa, a.step}, 128, {c.pb, b.step}, 128, c.pd, a.step, c.width, c.height), -1)
                << rule.name << ", " << c.what;
            EXPECT_EQ(dst, untouched) << rule.name << ", " << c.what;
        }
    }
}

}  // namespace
