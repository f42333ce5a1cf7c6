// Instance creation and destruction through plugMain: what instantiate
// accepts, what a new instance holds, and that destruction frees it all.
#include "tests/host/invert_plugin.h"

namespace {

using Instance = InvertPluginTest;

TEST_F(Instance, InstantiateChecksTheVideoInfo) {
    struct Case {
        uint32_t width, height, bitDepth;
        bool accepted;
    };
    // Depths 1 and 2 are accepted and any other depth is refused; zero sides are accepted, while a
    // width of 0x80000000 or a height of 0xFFFFFFFF is refused.
    std::vector<Case> cases = {
        {4, 2, 1, true},           {4, 2, 2, true},          {1, 1, 2, true},
        {4, 2, 0, false},          {4, 2, 3, false},         {4, 2, 0xFFFFFFFFu, false},
        {0, 2, 2, true},           {4, 0, 2, true},          {0, 0, 1, true},
        {0x80000000u, 1, 2, false}, {1, 0xFFFFFFFFu, 1, false},
    };
    // Byte counts past the address space; on 64-bit no product of two
    // accepted sides overflows, and trying one would allocate gigabytes.
    if (sizeof(void*) == 4)
        cases.push_back({65536, 65537, 2, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " depth " << c.bitDepth);
        VideoInfoStruct vi{c.width, c.height, c.bitDepth, 1};
        uintptr_t r = 0;
        // Neither accepting nor refusing video info raises a report.
        auto reports = reportsOf([&] { r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi)); });
        EXPECT_TRUE(reports.empty());
        if (c.accepted) {
            // An accepted call must return something other than the fail value and other than 0.
            ASSERT_NE(r, kFailAllBits);
            ASSERT_NE(r, 0u);
            instances.push_back(reinterpret_cast<FFInstanceID>(r));
            destroy(reinterpret_cast<FFInstanceID>(r));
        } else {
            EXPECT_EQ(r, kFailAllBits);
        }
        // After each case, accepted or refused, the library holds no more blocks than at the
        // start.
        EXPECT_EQ(liveAllocations(), startAllocations);
    }
    // A null video-info pointer is refused, and nothing is left allocated.
    EXPECT_EQ(callRaw(plugin, FF_INSTANTIATE, mixedPointer(nullptr)), kFailAllBits);
    EXPECT_EQ(liveAllocations(), startAllocations);
}

TEST_F(Instance, NewInstanceHoldsDefaultsAndEmptySlots) {
    // The fourth argument, 7, comes back as the record's orientation, as checked below.
    FFInstanceID instance = create(5, 3, 1, 7);
    ASSERT_NE(instance, nullptr);
    const PlugObj* obj = record(instance);
    EXPECT_EQ(obj->fMultiReady, 1);
    EXPECT_EQ(obj->videoInfo.frameWidth, 5u);
    EXPECT_EQ(obj->videoInfo.frameHeight, 3u);
    EXPECT_EQ(obj->videoInfo.bitDepth, 1u);
    EXPECT_EQ(obj->videoInfo.orientation, 7u);
    // Each parameter starts at the default that FF_GETPARAMETERDEFAULT reports for its index.
    for (uint32_t i = 0; i < kParamCount; ++i)
        EXPECT_EQ(parameterBits(instance, i), callRaw(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i))) << i;

    const MultiFrameData* multi = obj->fMulti;
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->inputCount, 0u);
    EXPECT_EQ(multi->outputCount, 0u);
    // seen collects every slot pointer, so the count check fails if any input or output slot is
    // shared.
    std::vector<const FrameSlot*> seen;
    for (int i = 0; i < kMaxFrameSlots; ++i) {
        for (const FrameSlot* slot : {multi->inputs[i], multi->outputs[i]}) {
            ASSERT_NE(slot, nullptr) << i;
            EXPECT_TRUE(slotIsEmpty(slot)) << i;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), slot), 0) << "slot shared, " << i;
            seen.push_back(slot);
        }
    }
}

TEST_F(Instance, TwoInstancesKeepTheirOwnParametersAndSlots) {
    FFInstanceID a = create(4, 2, 2), b = create(4, 2, 2);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a, b);
    // Different levels on the two instances show that a parameter set on one is not seen by the
    // other.
    ASSERT_TRUE(setParameter(plugin, a, kLevel, 0.25f));
    ASSERT_TRUE(setParameter(plugin, b, kLevel, 0.75f));
    EXPECT_EQ(parameterBits(a, kLevel), uintptr_t(bitsOf(0.25f)));
    EXPECT_EQ(parameterBits(b, kLevel), uintptr_t(bitsOf(0.75f)));

    // A frame through one instance fills its slots only.
    std::vector<uint8_t> frameA = makeTestFrame(4, 2, 4, 1);
    const std::vector<uint8_t> inputA = frameA;
    ASSERT_EQ(processInPlace(plugin, a, frameA.data()), FF_SUCCESS);
    const MultiFrameData* multiA = record(a)->fMulti;
    const MultiFrameData* multiB = record(b)->fMulti;
    // Each instance has its own multi-frame record; a frame through a leaves b's counts and slot 0
    // empty.
    ASSERT_NE(multiA, multiB);
    EXPECT_EQ(multiB->inputCount, 0u);
    EXPECT_TRUE(slotIsEmpty(multiB->inputs[0]));
    EXPECT_TRUE(slotIsEmpty(multiB->outputs[0]));

    std::vector<uint8_t> frameB = makeTestFrame(4, 2, 4, 2);
    ASSERT_EQ(processInPlace(plugin, b, frameB.data()), FF_SUCCESS);
    // b gets its own slot buffer, and a's still holds a's frame.
    EXPECT_NE(multiA->inputs[0]->data, multiB->inputs[0]->data);
    EXPECT_EQ(std::memcmp(multiA->inputs[0]->data, inputA.data(), inputA.size()), 0);
    EXPECT_EQ(parameterBits(a, kLevel), uintptr_t(bitsOf(0.25f)));

    // After a is destroyed, b still processes frames and keeps its level.
    destroy(a);
    std::vector<uint8_t> again = makeTestFrame(4, 2, 4, 3);
    ASSERT_EQ(processInPlace(plugin, b, again.data()), FF_SUCCESS);
    EXPECT_EQ(parameterBits(b, kLevel), uintptr_t(bitsOf(0.75f)));
}

// The fixture checks after every test that the library holds no block; here
// the count is checked at each step, with and without frames processed.
TEST_F(Instance, DestroyingAnInstanceFreesEverything) {
    for (bool processed : {false, true}) {
        for (uint32_t depth : {1u, 2u}) {
            FFInstanceID instance = create(6, 4, depth);
            ASSERT_NE(instance, nullptr);
            // A new instance holds at least one block more than at the start.
            EXPECT_GT(liveAllocations(), startAllocations);
            if (processed) {
                std::vector<uint8_t> frame = makeTestFrame(6, 4, bytesPerPixelOfDepth(depth));
                std::vector<uint8_t> output(frame.size());
                ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
                ASSERT_EQ(processCopy(plugin, instance, frame.data(), output.data()), FF_SUCCESS);
            }
            destroy(instance);
            // Destruction returns the count to the start, whether or not frames filled the slot
            // buffers.
            EXPECT_EQ(liveAllocations(), startAllocations) << "processed " << processed << " depth " << depth;
        }
    }
}

}  // namespace
