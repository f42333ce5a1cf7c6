// The 15-bit generator: its sequence, its per-thread state and its hooks.
#include <gtest/gtest.h>

#include <thread>

#include "platform/random15.h"

namespace {

// The first draws from state 1.
const int kFirstDraws[10] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

TEST(Random15, DrawsFollowTheGeneratorFromStateOne) {
    setRandom15State(1);
    for (int expected : kFirstDraws)
        EXPECT_EQ(random15(), expected);
}

// The state wraps modulo 2^32 and only bits 16 to 30 are drawn.
TEST(Random15, StateWrapsAndTheTopBitIsDropped) {
    setRandom15State(0xFFFFFFFFu);
    EXPECT_EQ(random15(), 35);     // state 0x00235AC6
    EXPECT_EQ(random15(), 29739);  // state 0x742B2671
    EXPECT_EQ(random15(), 3374);   // state 0x8D2E2F70
}

TEST(Random15, EveryThreadHasItsOwnStateStartingAtOne) {
    setRandom15State(1);
    EXPECT_EQ(random15(), kFirstDraws[0]);
    int drawn[3] = {};
    std::thread worker([&] {
        for (int& d : drawn)
            d = random15();
    });
    worker.join();
    EXPECT_EQ(drawn[0], kFirstDraws[0]);
    EXPECT_EQ(drawn[1], kFirstDraws[1]);
    EXPECT_EQ(drawn[2], kFirstDraws[2]);
    // The worker's draws did not advance this thread's state.
    EXPECT_EQ(random15(), kFirstDraws[1]);
}

int scriptedDraw() {
    static int next = 0;
    return next++ % 3 == 0 ? 32767 : 0;
}

TEST(Random15, ScriptedSourceStandsInForTheGenerator) {
    setRandom15State(1);
    const Random15Source previous = setRandom15Source(scriptedDraw);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(random15(), 32767);
    EXPECT_EQ(random15(), 0);
    EXPECT_EQ(random15(), 0);
    EXPECT_EQ(random15(), 32767);
    EXPECT_EQ(setRandom15Source(nullptr), scriptedDraw);
    // Back on the generator, whose state the scripted draws left alone.
    EXPECT_EQ(random15(), kFirstDraws[0]);
    EXPECT_EQ(setRandom15Source(previous), previous);
}

}  // namespace
