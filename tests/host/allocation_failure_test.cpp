// Allocations that fail inside plugMain: the call fails cleanly, keeps
// nothing, and the instance (if there is one) goes on working.
#include "tests/host/invert_plugin.h"

namespace {

using AllocationFailure = InvertPluginTest;

// Fails each allocation of instance creation in turn, until creation
// allocates nothing more than the library can give.
TEST_F(AllocationFailure, InstantiateReleasesEverythingWhenAnyAllocationFails) {
    for (uint32_t depth : {1u, 2u}) {
        SCOPED_TRACE(testing::Message() << "depth " << depth);
        VideoInfoStruct vi{7, 5, depth, 1};
        long n = 0;
        for (;; ++n) {
            ASSERT_LT(n, 1000) << "instantiate never succeeded";
            failAllocationAfter(n);
            uintptr_t r = 0;
            auto reports = reportsOf([&] { r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi)); });
            failAllocationAfter(-1);
            EXPECT_TRUE(reports.empty()) << "allocation " << n;
            if (r != kFailAllBits) {
                instances.push_back(reinterpret_cast<FFInstanceID>(r));
                break;
            }
            EXPECT_EQ(liveAllocations(), startAllocations) << "allocation " << n;
        }
        // The record, the work buffer, the multi-frame record, its 32 slots
        // and the effect's table: every one of them was made to fail once.
        EXPECT_GE(n, 36);
        FFInstanceID instance = instances.back();
        std::vector<uint8_t> frame = makeTestFrame(7, 5, bytesPerPixelOfDepth(depth));
        const std::vector<uint8_t> input = frame;
        EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
        EXPECT_EQ(frame, invertedFrame(input, bytesPerPixelOfDepth(depth)));
        destroy(instance);
        EXPECT_EQ(liveAllocations(), startAllocations);
    }
}

// The first frame allocates the buffer of input slot 0, then that of output
// slot 0. When either fails the effect is not run and no host frame is
// touched: not even the copy call's output, which a failing effect clears.
TEST_F(AllocationFailure, FrameWhoseSlotCannotBeFilledIsSkipped) {
    struct Case {
        uint32_t code;
        long failing;  // 0: input slot 0, 1: output slot 0
    };
    const Case cases[] = {
        {FF_PROCESSFRAME, 0}, {FF_PROCESSFRAME, 1}, {FF_PROCESSFRAMECOPY, 0}, {FF_PROCESSFRAMECOPY, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", allocation " << c.failing);
        FFInstanceID instance = create(6, 3, 2);
        ASSERT_NE(instance, nullptr);
        const MultiFrameData* multi = record(instance)->fMulti;
        const std::vector<uint8_t> input = makeTestFrame(6, 3, 4);
        std::vector<uint8_t> frame = input, output(input.size(), 0x5A);
        void* inputs[1] = {frame.data()};
        ProcessFrameCopyStruct copy{1, inputs, output.data()};
        const void* argument = c.code == FF_PROCESSFRAME ? static_cast<const void*>(frame.data()) : &copy;

        failAllocationAfter(c.failing);
        uintptr_t r = 0;
        auto reports = reportsOf([&] { r = callRaw(plugin, c.code, mixedPointer(argument), instance); });
        failAllocationAfter(-1);
        EXPECT_EQ(r, kFailAllBits);
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(frame, input);
        EXPECT_EQ(output, std::vector<uint8_t>(input.size(), 0x5A));
        const FrameSlot* failed = c.failing == 0 ? multi->inputs[0] : multi->outputs[0];
        EXPECT_TRUE(slotIsEmpty(failed));
        // The in-place call has copied the frame it reads (the copy call
        // reads the host's input where it lies).
        if (c.failing == 1 && c.code == FF_PROCESSFRAME) {
            EXPECT_EQ(multi->inputs[0]->state, kFrameSlotHoldsFrame);
            EXPECT_EQ(std::memcmp(multi->inputs[0]->data, input.data(), input.size()), 0);
        }
        for (int i = 1; i < kMaxFrameSlots; ++i)
            EXPECT_TRUE(slotIsEmpty(multi->inputs[i]) && slotIsEmpty(multi->outputs[i])) << i;

        // The next call fills the slots and runs the effect.
        if (c.code == FF_PROCESSFRAME) {
            EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
            EXPECT_EQ(frame, invertedFrame(input, 4));
        } else {
            EXPECT_EQ(processCopy(plugin, instance, frame.data(), output.data()), FF_SUCCESS);
            EXPECT_EQ(output, invertedFrame(input, 4));
        }
        EXPECT_FALSE(slotIsEmpty(multi->inputs[0]));
        EXPECT_FALSE(slotIsEmpty(multi->outputs[0]));
        destroy(instance);
        EXPECT_EQ(liveAllocations(), startAllocations);
    }
}

}  // namespace
