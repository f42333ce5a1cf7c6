// Frames through the in-place, copy and multi-frame calls: the pixels they
// give, what they refuse and report, and which buffers each one touches.
#include <climits>

#include "tests/host/invert_plugin.h"

namespace {

// Every Frames instance and test frame is 5 by 3 pixels, so the instance's video info and the host
// buffers agree in size.
constexpr int kWidth = 5, kHeight = 3;
// The exact report texts that sameReport compares against: the first for the in-place and copy
// calls on an instance whose fMultiReady is cleared, the second for a multi-frame record with no
// usable frames.
const char kNotReadyText[] = "pPlugObj->fMultiReady is false, setup for processing hasn't been done.";
const char kNoInputText[] = "Error: No valid input data present";

class Frames : public InvertPluginTest {
protected:
    // An instance of kWidth x kHeight with the given pixel size.
    FFInstanceID createFrameInstance(int bytesPerPixel) {
        // Depth 2 for 4-byte pixels and depth 1 for anything else; the tests pass only 3 or 4.
        return create(kWidth, kHeight, bytesPerPixel == 4 ? 2 : 1);
    }
};

// True only for exactly one report whose caption and text both match, so a missing report and a
// repeated one both fail the check.
bool sameReport(const std::vector<ErrorReportLine>& reports, const char* caption, const char* text) {
    return reports.size() == 1 && reports[0].caption == caption && reports[0].text == text;
}

TEST_F(Frames, AllThreePathsGiveTheSamePicture) {
    for (int bpp : {3, 4}) {
        SCOPED_TRACE(testing::Message() << bpp << " bytes per pixel");
        FFInstanceID instance = createFrameInstance(bpp);
        ASSERT_NE(instance, nullptr);
        const std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, bpp);
        const std::vector<uint8_t> expected = invertedFrame(input, bpp);

        std::vector<uint8_t> inPlace = input;
        // The in-place call must return a raw 0 and leave the inverted picture in the host's own
        // buffer.
        EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAME, mixedPointer(inPlace.data()), instance), 0u);
        EXPECT_EQ(inPlace, expected);

        // The output starts as 0x5A bytes, so an output the call never wrote cannot match the
        // expected picture.
        std::vector<uint8_t> source = input, copied(input.size(), 0x5A);
        EXPECT_EQ(processCopy(plugin, instance, source.data(), copied.data()), FF_SUCCESS);
        EXPECT_EQ(copied, expected);
        // The copy path reads the source but must not write it.
        EXPECT_EQ(source, input);

        std::vector<uint8_t> multiOut(input.size(), 0x5A);
        HostFrameRecord host;
        // A host-side multi-frame record over the source and a separate output; the same
        // HostFrameRecord is rebuilt below for the in-place case.
        makeHostFrameRecord(&host, source.data(), multiOut.data(), kWidth, kHeight, bpp);
        EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance), 0u);
        EXPECT_EQ(multiOut, expected);
        EXPECT_EQ(source, input);

        // The multi-frame call works in place too.
        std::vector<uint8_t> shared = input;
        // Input and output name the same buffer, so the effect's reads and writes overlap.
        makeHostFrameRecord(&host, shared.data(), shared.data(), kWidth, kHeight, bpp);
        EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance), 0u);
        EXPECT_EQ(shared, expected);
    }
}

TEST_F(Frames, CopyUsesTheFirstOfSeveralInputFrames) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> first = makeTestFrame(kWidth, kHeight, 4, 1), second = makeTestFrame(kWidth, kHeight, 4, 2),
                         third = makeTestFrame(kWidth, kHeight, 4, 3), output(first.size());
    const std::vector<uint8_t> secondBefore = second, thirdBefore = third;
    void* inputs[3] = {first.data(), second.data(), third.data()};
    // Three input frames; the checks below show that only the first is read and that the other two
    // are not written.
    ProcessFrameCopyStruct copy{3, inputs, output.data()};
    EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMECOPY, mixedPointer(&copy), instance), 0u);
    EXPECT_EQ(output, invertedFrame(first, 4));
    EXPECT_EQ(second, secondBefore);
    EXPECT_EQ(third, thirdBefore);
}

// Missing frames in the in-place and copy calls: refused before anything
// happens, so the parameters stay unclamped and the slots empty.
TEST_F(Frames, MissingFramesAreRefusedSilently) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> frame = makeTestFrame(kWidth, kHeight, 4), output(frame.size(), 0x5A);
    const std::vector<uint8_t> frameBefore = frame, outputBefore = output;
    void* inputs[1] = {frame.data()};
    void* noInput[1] = {nullptr};
    // Each record spoils one thing: no input frames, a null input array, a null first input, or a
    // null output.
    ProcessFrameCopyStruct noFrames{0, inputs, output.data()};
    ProcessFrameCopyStruct nullArray{1, nullptr, output.data()};
    ProcessFrameCopyStruct nullFirst{1, noInput, output.data()};
    ProcessFrameCopyStruct nullOutput{1, inputs, nullptr};
    const struct {
        const char* what;
        uint32_t code;
        const void* input;
    } cases[] = {
        {"in-place, null frame", FF_PROCESSFRAME, nullptr},
        {"copy, null record", FF_PROCESSFRAMECOPY, nullptr},
        {"copy, no input frames", FF_PROCESSFRAMECOPY, &noFrames},
        {"copy, null inputFrames", FF_PROCESSFRAMECOPY, &nullArray},
        {"copy, null inputFrames[0]", FF_PROCESSFRAMECOPY, &nullFirst},
        {"copy, null outputFrame", FF_PROCESSFRAMECOPY, &nullOutput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The level is set to 2.5 before every case. It is still 2.5 afterwards, which shows the
        // refusal comes before the clamping that an unusable multi-frame record still goes
        // through.
        ASSERT_TRUE(setParameter(plugin, instance, kLevel, 2.5f));
        uintptr_t r = 0;
        // reportsOf gathers the error reports raised inside the lambda; an empty list means the
        // refusal was silent.
        auto reports = reportsOf([&] { r = callRaw(plugin, c.code, mixedPointer(c.input), instance); });
        EXPECT_EQ(r, kFailAllBits);
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(parameterBits(instance, kLevel), uintptr_t(bitsOf(2.5f)));
        EXPECT_EQ(frame, frameBefore);
        EXPECT_EQ(output, outputBefore);
        const MultiFrameData* multi = record(instance)->fMulti;
        // Neither slot count moved and slot 0 stayed empty, so no frame was copied into the
        // instance.
        EXPECT_EQ(multi->inputCount + multi->outputCount, 0u);
        EXPECT_TRUE(slotIsEmpty(multi->inputs[0]));
        EXPECT_TRUE(slotIsEmpty(multi->outputs[0]));
    }
}

// A host's multi-frame record that names no usable frames is reported; the
// parameters are clamped all the same, and no pixel is written.
TEST_F(Frames, UnusableHostRecordsAreReported) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, 4), output(input.size(), 0x5A);
    const std::vector<uint8_t> inputBefore = input, outputBefore = output;
    const struct {
        const char* what;
        // A captureless lambda converts to this function pointer; each one spoils a single field
        // of an otherwise valid record.
        void (*spoil)(HostFrameRecord*);
    } cases[] = {
        {"inputCount 0", [](HostFrameRecord* h) { h->record.inputCount = 0; }},
        {"outputCount 0", [](HostFrameRecord* h) { h->record.outputCount = 0; }},
        {"null inputs[0]", [](HostFrameRecord* h) { h->record.inputs[0] = nullptr; }},
        {"null outputs[0]", [](HostFrameRecord* h) { h->record.outputs[0] = nullptr; }},
        {"inputs[0] without data", [](HostFrameRecord* h) { h->input.data = nullptr; }},
        {"outputs[0] without data", [](HostFrameRecord* h) { h->output.data = nullptr; }},
        {"input pixel size -1", [](HostFrameRecord* h) { h->input.bytesPerPixel = -1; }},
        {"input pixel size INT_MIN", [](HostFrameRecord* h) { h->input.bytesPerPixel = INT_MIN; }},
        {"input pixel size 5", [](HostFrameRecord* h) { h->input.bytesPerPixel = 5; }},
        {"input pixel size INT_MAX", [](HostFrameRecord* h) { h->input.bytesPerPixel = INT_MAX; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The level is set back to 2.5 for every case, so each case shows the clamping on its own.
        ASSERT_TRUE(setParameter(plugin, instance, kLevel, 2.5f));
        HostFrameRecord host;
        // A fresh valid record is built each time, so each case fails for the one reason its spoil
        // function adds.
        makeHostFrameRecord(&host, input.data(), output.data(), kWidth, kHeight, 4);
        c.spoil(&host);
        uintptr_t r = 0;
        auto reports = reportsOf([&] { r = callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance); });
        EXPECT_EQ(r, kFailAllBits);
        EXPECT_TRUE(sameReport(reports, "Xol_Multi", kNoInputText)) << reports.size();
        // Although the call fails, the level no longer holds the bits of 2.5; it holds the clamped
        // value given here.
        EXPECT_EQ(parameterBits(instance, kLevel), uintptr_t(0x3F800000u));
        EXPECT_EQ(input, inputBefore);
        EXPECT_EQ(output, outputBefore);
    }

    // A null record gives a report of its own, with the same caption but a different text.
    uintptr_t r = 0;
    auto reports = reportsOf([&] { r = callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(nullptr), instance); });
    EXPECT_EQ(r, kFailAllBits);
    EXPECT_TRUE(sameReport(reports, "Xol_Multi", "Error: pFrameData == NULL"));
}

// Only the pixel buffers of input and output slot 0 and the input's pixel
// size are read from a host's record.
TEST_F(Frames, HostRecordFieldsThatAreNotReadDoNotMatter) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, 4);
    std::vector<uint8_t> output(input.size());
    HostFrameRecord host;
    makeHostFrameRecord(&host, input.data(), output.data(), kWidth, kHeight, 4);
    // Values that would be absurd if they were read: sixteen inputs, an all-ones output count,
    // slot state 7, a negative width and a huge height.
    host.record.inputCount = 16;
    host.record.outputCount = 0xFFFFFFFFu;
    host.input.state = 7;
    host.input.width = -3;
    host.input.height = 100000;
    // The output slot is replaced whole, and only its data pointer still names the real buffer.
    host.output = FrameSlot{-1, 99, output.data(), 0, 0, nullptr, {5, 6}};
    // A full copy of the host's structures is taken before the call, for the byte comparisons
    // below.
    const HostFrameRecord before = host;
    EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance), 0u);
    EXPECT_EQ(output, invertedFrame(input, 4));
    // The host's records stay the host's: nothing in them is written.
    EXPECT_EQ(std::memcmp(&before.input, &host.input, sizeof(FrameSlot)), 0);
    EXPECT_EQ(std::memcmp(&before.output, &host.output, sizeof(FrameSlot)), 0);
    EXPECT_EQ(std::memcmp(&before.record, &host.record, sizeof(MultiFrameData)), 0);
}

TEST_F(Frames, InstanceThatIsNotReadyIsReported) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> frame = makeTestFrame(kWidth, kHeight, 4), output(frame.size(), 0x5A);
    const std::vector<uint8_t> frameBefore = frame, outputBefore = output;
    void* inputs[1] = {frame.data()};
    ProcessFrameCopyStruct copy{1, inputs, output.data()};
    HostFrameRecord host;
    makeHostFrameRecord(&host, frame.data(), output.data(), kWidth, kHeight, 4);
    const struct {
        uint32_t code;
        const void* input;
        const char* caption;
        const char* text;
    } cases[] = {
        {FF_PROCESSFRAME, frame.data(), "processFrame Error", kNotReadyText},
        {FF_PROCESSFRAMECOPY, &copy, "processFrameCopy Error", kNotReadyText},
        {FF_PROCESSFRAMEMULTI, &host.record, "Xol_Multi", "Error: fMultiReady == false"},
    };
    // Readiness is cleared straight in the instance's record, and each of the three calls must
    // then refuse and report with its own caption.
    PlugObj* obj = record(instance);
    obj->fMultiReady = 0;
    for (const auto& c : cases) {
        uintptr_t r = 0;
        auto reports = reportsOf([&] { r = callRaw(plugin, c.code, mixedPointer(c.input), instance); });
        EXPECT_EQ(r, kFailAllBits) << c.code;
        EXPECT_TRUE(sameReport(reports, c.caption, c.text)) << c.code;
    }
    // Readiness is restored so that the next multi-frame call gets past that check and reaches the
    // fMulti check.
    obj->fMultiReady = 1;

    MultiFrameData* multi = obj->fMulti;
    // fMulti is put back right after the call and before any assertion, so destruction still finds
    // the instance's real record.
    obj->fMulti = nullptr;
    uintptr_t r = 0;
    auto reports = reportsOf([&] { r = callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance); });
    obj->fMulti = multi;
    EXPECT_EQ(r, kFailAllBits);
    EXPECT_TRUE(sameReport(reports, "Xol_Multi", "Error: fMulti == NULL"));

    EXPECT_EQ(frame, frameBefore);
    EXPECT_EQ(output, outputBefore);
    // Input slot 0 is still empty, so no refused in-place call copied the frame.
    EXPECT_TRUE(slotIsEmpty(multi->inputs[0]));
}

// A failing effect's code reaches the host sign-extended. The copy call
// clears the output; the in-place call keeps the frame as it was.
TEST_F(Frames, FailingEffectResultPassesThrough) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    // With kFailFrame at 1.0, every call below expects failureCodeBits(-4) as its raw result.
    ASSERT_TRUE(setParameter(plugin, instance, kFailFrame, 1.0f));
    const std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, 4);
    std::vector<uint8_t> frame = input, output(input.size(), 0x5A);
    // Both adapter calls run inside one reportsOf, and a failing effect must not raise any report.
    std::vector<ErrorReportLine> reports = reportsOf([&] {
        EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAME, mixedPointer(frame.data()), instance), failureCodeBits(-4));
        void* inputs[1] = {frame.data()};
        ProcessFrameCopyStruct copy{1, inputs, output.data()};
        EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMECOPY, mixedPointer(&copy), instance), failureCodeBits(-4));
    });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(frame, input);
    // The copy call's output, which started as 0x5A bytes, is now all zero.
    EXPECT_EQ(output, std::vector<uint8_t>(input.size(), 0));

    HostFrameRecord host;
    makeHostFrameRecord(&host, frame.data(), output.data(), kWidth, kHeight, 4);
    EXPECT_EQ(callRaw(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&host.record), instance), failureCodeBits(-4));
    // The multi-frame path also leaves the frame unchanged when the effect fails.
    EXPECT_EQ(frame, input);

    // The instance recovers once the effect succeeds again.
    ASSERT_TRUE(setParameter(plugin, instance, kFailFrame, 0.0f));
    EXPECT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    EXPECT_EQ(frame, invertedFrame(input, 4));
}

// The adapters keep one frame in input and output slot 0 and reuse their
// buffers from call to call; slots 1 to 15 stay empty.
TEST_F(Frames, AdaptersReuseTheSlotBuffers) {
    FFInstanceID instance = createFrameInstance(3);
    ASSERT_NE(instance, nullptr);
    const MultiFrameData* multi = record(instance)->fMulti;
    std::vector<uint8_t> frame = makeTestFrame(kWidth, kHeight, 3);
    const std::vector<uint8_t> input = frame;
    // The live-block count is taken before the first frame, because the slot buffers are allocated
    // only then.
    const long beforeFirst = liveAllocations();
    ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    // The first frame adds exactly two blocks: one for input slot 0's buffer and one for output
    // slot 0's buffer.
    EXPECT_EQ(liveAllocations(), beforeFirst + 2);
    const uint8_t* inputBuffer = multi->inputs[0]->data;
    const uint8_t* outputBuffer = multi->outputs[0]->data;
    ASSERT_NE(inputBuffer, nullptr);
    ASSERT_NE(outputBuffer, nullptr);
    EXPECT_NE(inputBuffer, outputBuffer);

    std::vector<uint8_t> output(frame.size());
    const std::vector<uint8_t> beforeSecond = frame;
    ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    // The in-place call's effect reads a copy of the frame, in input slot 0.
    EXPECT_EQ(std::memcmp(inputBuffer, beforeSecond.data(), frame.size()), 0);
    // After three calls and both adapters the count is still the first frame's +2, so each later
    // call reuses those buffers.
    ASSERT_EQ(processCopy(plugin, instance, frame.data(), output.data()), FF_SUCCESS);
    EXPECT_EQ(liveAllocations(), beforeFirst + 2);
    // The frame went through the in-place call twice.
    EXPECT_EQ(frame, input);  // inverted twice
    EXPECT_EQ(output, invertedFrame(input, 3));

    EXPECT_EQ(multi->inputCount, 1u);
    EXPECT_EQ(multi->outputCount, 1u);
    for (const FrameSlot* slot : {multi->inputs[0], multi->outputs[0]}) {
        EXPECT_EQ(slot->state, kFrameSlotHoldsFrame);
        EXPECT_EQ(slot->bytesPerPixel, 3);
        EXPECT_EQ(slot->width, kWidth);
        EXPECT_EQ(slot->height, kHeight);
        // Each slot keeps its buffer in data, and its ownedData stays null.
        EXPECT_EQ(slot->ownedData, nullptr);
    }
    EXPECT_EQ(multi->inputs[0]->data, inputBuffer);
    EXPECT_EQ(multi->outputs[0]->data, outputBuffer);
    for (int i = 1; i < kMaxFrameSlots; ++i) {
        EXPECT_TRUE(slotIsEmpty(multi->inputs[i])) << i;
        EXPECT_TRUE(slotIsEmpty(multi->outputs[i])) << i;
    }
}

// A multi-frame call works on the host's record alone: the instance's own
// record and slots stay exactly as the adapters left them.
TEST_F(Frames, MultiFrameCallLeavesTheInstanceSlotsAlone) {
    FFInstanceID instance = createFrameInstance(4);
    ASSERT_NE(instance, nullptr);
    const MultiFrameData* multi = record(instance)->fMulti;
    const std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, 4, 1);
    std::vector<uint8_t> output(input.size());

    // A multi-frame call made before any adapter call leaves every instance slot empty and both
    // counts at zero.
    ASSERT_EQ(processMulti(plugin, instance, input.data(), output.data(), kWidth, kHeight, 4), FF_SUCCESS);
    EXPECT_EQ(multi->inputCount + multi->outputCount, 0u);
    for (int i = 0; i < kMaxFrameSlots; ++i) {
        EXPECT_TRUE(slotIsEmpty(multi->inputs[i])) << i;
        EXPECT_TRUE(slotIsEmpty(multi->outputs[i])) << i;
    }

    std::vector<uint8_t> frame = input;
    ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    // The instance's record, both slot 0 structures and their pixels are copied after an adapter
    // call, to check that the next multi-frame call changes none of them.
    const MultiFrameData multiBefore = *multi;
    const FrameSlot inBefore = *multi->inputs[0], outBefore = *multi->outputs[0];
    const std::vector<uint8_t> inPixels(inBefore.data, inBefore.data + input.size());
    const std::vector<uint8_t> outPixels(outBefore.data, outBefore.data + input.size());

    const std::vector<uint8_t> other = makeTestFrame(kWidth, kHeight, 4, 2);
    // A different frame goes through the multi-frame path, so any write into the instance's slots
    // would show up as changed pixels.
    ASSERT_EQ(processMulti(plugin, instance, other.data(), output.data(), kWidth, kHeight, 4), FF_SUCCESS);
    EXPECT_EQ(output, invertedFrame(other, 4));
    EXPECT_EQ(std::memcmp(&multiBefore, multi, sizeof multiBefore), 0);
    EXPECT_EQ(std::memcmp(&inBefore, multi->inputs[0], sizeof inBefore), 0);
    EXPECT_EQ(std::memcmp(&outBefore, multi->outputs[0], sizeof outBefore), 0);
    EXPECT_EQ(std::vector<uint8_t>(inBefore.data, inBefore.data + input.size()), inPixels);
    EXPECT_EQ(std::vector<uint8_t>(outBefore.data, outBefore.data + input.size()), outPixels);

    // The adapters still use their own slots afterwards.
    ASSERT_EQ(processInPlace(plugin, instance, frame.data()), FF_SUCCESS);
    // The frame has now been inverted twice by the in-place call, so it is back to the input.
    EXPECT_EQ(frame, input);
    EXPECT_EQ(multi->inputs[0]->data, inBefore.data);
}

// "FX Amount" through the plug-in: the level is trunc(255 * amount) and the
// fourth byte of 4-byte pixels always comes from the input.
TEST_F(Frames, FxAmountMixesInputAndEffect) {
    struct Case {
        int bpp;
        float amount;
    };
    const Case cases[] = {{4, 1.0f}, {4, 0.0f}, {4, 0.5f}, {3, 1.0f}, {3, 0.0f}, {3, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpp << " bytes per pixel, FX Amount " << c.amount);
        FFInstanceID instance = createFrameInstance(c.bpp);
        ASSERT_NE(instance, nullptr);
        ASSERT_TRUE(setParameter(plugin, instance, kFxAmount, c.amount));
        std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, c.bpp);
        // The first pixel is zeroed, so its effect value is 255 and the fade spans the full byte
        // range there.
        std::fill(input.begin(), input.begin() + c.bpp, 0);
        std::vector<uint8_t> output(input.size());
        ASSERT_EQ(processCopy(plugin, instance, input.data(), output.data()), FF_SUCCESS);
        // t comes from the truncated level. For example, amount 0.5 gives 127.5, which truncates
        // to 127, so t is 127/255, about 0.498.
        const double t = int(255.0f * c.amount) / 255.0;
        for (size_t i = 0; i < input.size(); ++i) {
            const double x = input[i], e = 255 - x;
            // For 4-byte pixels this is a linear fade with the fourth byte taken from the input;
            // for 3-byte pixels the effect is weighted by t squared. For example, with x 0 and t
            // 127/255, 4-byte pixels give 127 and 3-byte pixels give about 63.25.
            double exact = c.bpp == 4 ? (i % 4 == 3 ? x : (1 - t) * x + t * e) : (1 - t) * x + t * t * e;
            // At amounts 0 and 1 the formula gives whole numbers, so the bytes must match exactly;
            // in between, one step of rounding is allowed.
            if (c.amount == 0.0f || c.amount == 1.0f)
                EXPECT_EQ(output[i], exact) << "byte " << i;
            else
                EXPECT_NEAR(output[i], exact, 1.0) << "byte " << i;
        }
        // Each case's instance is destroyed so that instances do not pile up across cases.
        destroy(instance);
    }
}

}  // namespace
