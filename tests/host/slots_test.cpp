// The frame slot operations and the release of the multi-frame record, on
// slots and records made in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_interface.h"
#include "platform/memory.h"
#include "tests/support/plugin_host.h"

namespace {

// SetUp stores the live allocation count. TearDown checks that the count is back to that value
// after the fixture slot has been released, so every test must release every block it made,
// including those made by fills that failed.
class Slots : public ::testing::Test {
protected:
    void SetUp() override { startAllocations = liveAllocationCount(); }
    void TearDown() override {
        // Failure injection is switched off first, as the tests do after each forced failure.
        // Otherwise the release and the next test would run with allocations still failing.
        setAllocationFailureAfter(-1);
        releaseFrameSlot(&slot);
        EXPECT_EQ(liveAllocationCount(), startAllocations) << "blocks left allocated";
    }

    // The slot starts in the same all-zero, all-null, empty state that expectEmpty checks for.
    FrameSlot slot{kFrameSlotEmpty, 0, nullptr, 0, 0, nullptr, {0, 0}};
    long startAllocations = 0;
};

// Checks all eight fields, both reserved words included. This is the state that a release, and any
// fill that fails, must leave behind.
void expectEmpty(const FrameSlot& s) {
    EXPECT_EQ(s.state, kFrameSlotEmpty);
    EXPECT_EQ(s.bytesPerPixel, 0);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.width, 0);
    EXPECT_EQ(s.height, 0);
    EXPECT_EQ(s.ownedData, nullptr);
    EXPECT_EQ(s.reserved[0], 0);
    EXPECT_EQ(s.reserved[1], 0);
}

// 4- and 3-byte pixels mark the slot as holding a frame. 2, 1 and 0 bytes per pixel leave the
// state empty, yet the fill still succeeds, copies the bytes and records the shape. A zero width
// or height still holds a frame.
TEST_F(Slots, FillCopiesTheFrameAndDescribesIt) {
    struct Case {
        int width, height, bpp, state;
    };
    // A frame with no bytes still gets a buffer of its own, as the plug-in's
    // frame call needs one to work on.
    const Case cases[] = {{4, 3, 4, kFrameSlotHoldsFrame}, {4, 3, 3, kFrameSlotHoldsFrame},
                          {4, 3, 2, kFrameSlotEmpty},      {1, 1, 1, kFrameSlotEmpty},
                          {0, 3, 4, kFrameSlotHoldsFrame}, {4, 0, 3, kFrameSlotHoldsFrame},
                          {4, 3, 0, kFrameSlotEmpty}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bpp);
        const std::vector<uint8_t> frame = makeTestFrame(c.width, c.height, c.bpp);
        // The reserved words are made nonzero before each fill, so the test shows that every fill
        // clears them.
        slot.reserved[0] = 7;
        slot.reserved[1] = 9;
        ASSERT_TRUE(fillFrameSlot(&slot, frame.data(), c.width, c.height, c.bpp));
        EXPECT_EQ(slot.state, c.state);
        EXPECT_EQ(slot.bytesPerPixel, c.bpp);
        EXPECT_EQ(slot.width, c.width);
        EXPECT_EQ(slot.height, c.height);
        EXPECT_EQ(slot.ownedData, nullptr);
        EXPECT_EQ(slot.reserved[0], 0);
        EXPECT_EQ(slot.reserved[1], 0);
        ASSERT_NE(slot.data, nullptr);
        // The slot must point at its own copy of the frame, never at the caller's vector.
        EXPECT_NE(slot.data, frame.data());
        if (!frame.empty()) {
            EXPECT_EQ(std::memcmp(slot.data, frame.data(), frame.size()), 0);
        }
        // The loop refills the same slot each time, yet only one block is ever live. So each
        // refill either frees the previous buffer or reuses it.
        EXPECT_EQ(liveAllocationCount(), startAllocations + 1);
    }
}

// With every further allocation set to fail, a fill only succeeds when it
// keeps the buffer it has.
TEST_F(Slots, FillKeepsTheBufferOnlyForTheSameShape) {
    // The last arguments, 1 and 2, make two 4x3 frames of 4 bytes per pixel with different
    // contents, so the memcmp after the refill shows the new bytes arrived.
    const std::vector<uint8_t> first = makeTestFrame(4, 3, 4, 1), second = makeTestFrame(4, 3, 4, 2);
    ASSERT_TRUE(fillFrameSlot(&slot, first.data(), 4, 3, 4));
    uint8_t* buffer = slot.data;
    // ownedData now points at the same block as data. The refill must clear ownedData and still
    // keep the buffer.
    slot.ownedData = slot.data;
    slot.reserved[0] = 7;
    slot.reserved[1] = 9;
    // From here every allocation fails. The refill can succeed only by reusing the 48-byte buffer
    // (4 x 3 x 4) that the slot already has.
    setAllocationFailureAfter(0);
    ASSERT_TRUE(fillFrameSlot(&slot, second.data(), 4, 3, 4));
    EXPECT_EQ(slot.data, buffer);
    EXPECT_EQ(slot.ownedData, nullptr);
    EXPECT_EQ(slot.reserved[0], 0);
    EXPECT_EQ(slot.reserved[1], 0);
    EXPECT_EQ(std::memcmp(slot.data, second.data(), second.size()), 0);
    setAllocationFailureAfter(-1);

    // Same byte count, another shape: each needs a buffer of its own.
    struct Shape {
        int width, height, bpp;
    };
    // 6x2x4 and 3x4x4 match the 48 bytes of 4x3x4 but not its shape. 4x4x3 is also 48 bytes. The
    // final 4x3x4 differs from the 4x4x3 left by the pass before it. So with allocations failing,
    // each of these fills is refused.
    for (Shape s : {Shape{6, 2, 4}, Shape{3, 4, 4}, Shape{4, 4, 3}, Shape{4, 3, 4}}) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << "x" << s.bpp);
        const std::vector<uint8_t> frame = makeTestFrame(s.width, s.height, s.bpp, 3);
        setAllocationFailureAfter(0);
        EXPECT_FALSE(fillFrameSlot(&slot, frame.data(), s.width, s.height, s.bpp));
        setAllocationFailureAfter(-1);
        // The failed fill released the old buffer and left the slot empty.
        expectEmpty(slot);
        // The count being back at the start shows the failed fill freed the previous pass's buffer
        // rather than keeping it.
        EXPECT_EQ(liveAllocationCount(), startAllocations);

        ASSERT_TRUE(fillFrameSlot(&slot, frame.data(), s.width, s.height, s.bpp));
        EXPECT_EQ(slot.width, s.width);
        EXPECT_EQ(slot.height, s.height);
        EXPECT_EQ(slot.bytesPerPixel, s.bpp);
        EXPECT_EQ(std::memcmp(slot.data, frame.data(), frame.size()), 0);
        EXPECT_EQ(liveAllocationCount(), startAllocations + 1);
    }
}

// A negative width, height or byte count fails the fill, even next to a zero side. Filling a valid
// frame first each time shows that the failure also frees that frame's buffer.
TEST_F(Slots, FillRefusesImpossibleSizes) {
    const std::vector<uint8_t> frame = makeTestFrame(4, 3, 4);
    struct Shape {
        int width, height, bpp;
    };
    for (Shape s : {Shape{-1, 3, 4}, Shape{4, -3, 4}, Shape{4, 3, -4}, Shape{-1, 0, 4}, Shape{0, 3, -1}}) {
        ASSERT_TRUE(fillFrameSlot(&slot, frame.data(), 4, 3, 4));
        EXPECT_FALSE(fillFrameSlot(&slot, frame.data(), s.width, s.height, s.bpp))
            << s.width << "x" << s.height << "x" << s.bpp;
        expectEmpty(slot);
        EXPECT_EQ(liveAllocationCount(), startAllocations);
    }
}

// The first pass gives ownedData a separate 16-byte block, and the count returning to the start
// shows both blocks were freed. The second pass makes ownedData the same block as data, which must
// then be freed only once.
TEST_F(Slots, ReleaseFreesTheBufferAndTheOwnedBlockOnce) {
    const std::vector<uint8_t> frame = makeTestFrame(4, 3, 4);
    for (bool sameBlock : {false, true}) {
        SCOPED_TRACE(sameBlock ? "ownedData is data" : "ownedData is its own block");
        ASSERT_TRUE(fillFrameSlot(&slot, frame.data(), 4, 3, 4));
        slot.ownedData = sameBlock ? slot.data : static_cast<uint8_t*>(alignedAlloc(16));
        slot.reserved[0] = 1;
        slot.reserved[1] = 2;
        releaseFrameSlot(&slot);
        expectEmpty(slot);
        EXPECT_EQ(liveAllocationCount(), startAllocations);
        releaseFrameSlot(&slot);  // an empty slot stays empty
        expectEmpty(slot);
    }
}

// A record made by initPlugObj for a plug-in with no effect of its own.
const ParamDef kDefs[2] = {makeParamDef("One", 0.25f), makeParamDef("Two", 0.75f)};
// The two defaults, 0.25 and 0.75, are what the test expects initPlugObj to copy into obj->params.
const PluginDecl kBareDecl = {
    makePlugInfo("qxSL", "SlotTest"), makeExtendedInfo(900, "", ""), 2, kDefs, sizeof(PlugObj),
    nullptr, nullptr, nullptr, nullptr, 0,
};

TEST_F(Slots, ReleaseMultiFrameDataFreesTheSlotsAndTheirBuffers) {
    const VideoInfoStruct vi{4, 3, 2, 0};
    PlugObj* obj = initPlugObj(&kBareDecl, &vi);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->params[0].value, 0.25f);
    EXPECT_EQ(obj->params[1].value, 0.75f);
    // recordOnly counts the object that initPlugObj made. The test expects one more block for the
    // multi-frame record and one for each of the 2 * kMaxFrameSlots input and output slots.
    const long recordOnly = startAllocations + 1;
    EXPECT_EQ(liveAllocationCount(), recordOnly + 1 + 2 * kMaxFrameSlots);

    const std::vector<uint8_t> frame = makeTestFrame(4, 3, 4);
    // Three filled slots and one owned block add four blocks. Releasing the multi-frame record
    // must free these along with the slots and the record.
    for (FrameSlot* s : {obj->fMulti->inputs[0], obj->fMulti->outputs[0], obj->fMulti->inputs[15]})
        ASSERT_TRUE(fillFrameSlot(s, frame.data(), 4, 3, 4));
    obj->fMulti->outputs[3]->ownedData = static_cast<uint8_t*>(alignedAlloc(8));

    // The release clears fMulti and fMultiReady, which is what lets the second call below find
    // nothing to free.
    releaseMultiFrameData(obj);
    EXPECT_EQ(obj->fMulti, nullptr);
    EXPECT_EQ(obj->fMultiReady, 0);
    EXPECT_EQ(liveAllocationCount(), recordOnly);
    releaseMultiFrameData(obj);  // nothing left to release
    EXPECT_EQ(liveAllocationCount(), recordOnly);
    // deInstantiate frees the object itself, and TearDown then checks the count is back at its
    // starting value.
    deInstantiate(obj);
}

}  // namespace
