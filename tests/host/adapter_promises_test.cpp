// The in-place and copy calls over test effects with and without the
// promise to fail only before writing their output, called through the
// entry point's dispatch in this process. The copies that the promise lets
// the adapters skip change no frame a host gets back, whichever way the host
// hands its frames over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/host_interface.h"
#include "platform/memory.h"
#include "tests/support/plugin_host.h"

namespace {

intptr_t resultOf(FFMixed r) {
    return reinterpret_cast<intptr_t>(r.PointerValue);
}

// A test effect: writes into the first `share` of the output bytes each the
// inverse of the input byte mirrored about the frame's middle (so an output
// on its input would overwrite bytes it has still to read), and can fail
// before or after writing.
enum { kShare, kFailure, kEffectParamCount };
constexpr float kFailsBefore = 0.5f, kFailsAfter = 1.0f;
constexpr int32_t kEffectFailure = -7;

const ParamDef kEffectParams[kEffectParamCount] = {makeParamDef("Share", 1.0f), makeParamDef("Failure", 0.0f)};

uint32_t mirrorEffect(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob job;
    if (!prepareFrameData(obj, pFrameData, &job))
        return FF_FAIL;
    const float failure = obj->params[kFailure].value;
    if (failure == kFailsBefore)
        return uint32_t(kEffectFailure);
    const size_t bytes = size_t(job.width) * job.height * job.bytesPerPixel;
    const size_t written = size_t(double(bytes) * obj->params[kShare].value);
    for (size_t i = 0; i < written; ++i)
        job.output[i] = uint8_t(255 - job.input[bytes - 1 - i]);
    return failure == kFailsAfter ? uint32_t(kEffectFailure) : FF_SUCCESS;
}

constexpr PluginDecl mirrorDecl(bool failsBeforeWriting) {
    return PluginDecl{makePlugInfo("tmir", "MirrorUnderTest"),
                      makeExtendedInfo(1, "", ""),
                      kEffectParamCount,
                      kEffectParams,
                      sizeof(PlugObj),
                      nullptr,
                      nullptr,
                      mirrorEffect,
                      nullptr,
                      0,
                      failsBeforeWriting};
}

const PluginDecl kPromisesNothing = mirrorDecl(false);
const PluginDecl kFailsBeforeWriting = mirrorDecl(true);

// How the host hands over its frames: in place, or a copy into an output
// that lies `shift` bytes from the input in one buffer (apart: no overlap).
struct HostPath {
    const char* what;
    uint32_t code;
    bool apart;
    long shift;
};

// With the promise and without, through every way a host hands over its
// frames: the host gets back what the adapters give without skipping a copy:
// in place, the effect's bytes where it wrote and the frame's own elsewhere,
// the frame as it was after a failure; for a copy, the effect's bytes where it
// wrote and the output's own elsewhere, zero bytes after a failure.
TEST(AdapterPromises, SkippedCopiesChangeNoFrameTheHostGets) {
    const struct {
        const PluginDecl* decl;
        float share;
        float failure;
    } effects[] = {
        {&kPromisesNothing, 0.6f, 0.0f},           {&kPromisesNothing, 0.6f, kFailsAfter},
        {&kPromisesNothing, 0.6f, kFailsBefore},   {&kFailsBeforeWriting, 0.6f, 0.0f},
        {&kFailsBeforeWriting, 0.6f, kFailsBefore}, {&kFailsBeforeWriting, 1.0f, 0.0f},
        {&kFailsBeforeWriting, 1.0f, kFailsBefore},
    };
    const HostPath paths[] = {
        {"in place", FF_PROCESSFRAME, true, 0},       {"copy", FF_PROCESSFRAMECOPY, true, 0},
        {"copy onto the input", FF_PROCESSFRAMECOPY, false, 0},
        {"copy 3 bytes after the input", FF_PROCESSFRAMECOPY, false, 3},
        {"copy 1000 bytes before the input", FF_PROCESSFRAMECOPY, false, -1000},
        {"copy half a frame after the input", FF_PROCESSFRAMECOPY, false, 311 * 101 * 4},
    };
    // Over 128 KiB, so the parallel copies come in several blocks.
    constexpr int kWidth = 311, kHeight = 203;
    for (int bpp : {4, 3}) {
        const VideoInfoStruct vi{kWidth, kHeight, bpp == 4 ? 2u : 1u, 1};
        const size_t bytes = size_t(kWidth) * kHeight * size_t(bpp);
        for (const auto& e : effects) {
            for (const HostPath& p : paths) {
                SCOPED_TRACE(testing::Message() << bpp << " bytes per pixel, fails before writing "
                                                << e.decl->failsBeforeWriting << ", share " << e.share
                                                << ", failure " << e.failure << ", " << p.what);
                PlugObj* obj = initPlugObj(e.decl, &vi);
                ASSERT_NE(obj, nullptr);
                PluginInfoRecords records{e.decl->info, e.decl->extendedInfo};
                obj->params[kShare].value = e.share;
                obj->params[kFailure].value = e.failure;
                long liveAfterFirst = 0;
                for (uint32_t frameNumber = 1; frameNumber <= 2; ++frameNumber) {
                    // One buffer holds the input and, unless apart, the output.
                    const long shift = p.apart ? long(bytes) : p.shift;
                    const size_t lead = shift < 0 ? size_t(-shift) : 0;
                    std::vector<uint8_t> buffer = makeTestFrame(int(bytes + size_t(std::labs(shift))), 1, 1, frameNumber);
                    uint8_t* input = buffer.data() + lead;
                    uint8_t* output = p.code == FF_PROCESSFRAME ? input : input + shift;
                    const std::vector<uint8_t> before = buffer;
                    const std::vector<uint8_t> inputBefore(input, input + bytes);
                    std::vector<uint8_t> expected(output, output + bytes);
                    const bool fails = e.failure != 0.0f;
                    const size_t written = size_t(double(bytes) * e.share);
                    if (!fails)
                        for (size_t i = 0; i < written; ++i)
                            expected[i] = uint8_t(255 - inputBefore[bytes - 1 - i]);
                    else if (p.code == FF_PROCESSFRAMECOPY)
                        expected.assign(bytes, 0);

                    void* inputs[1] = {input};
                    ProcessFrameCopyStruct copy{1, inputs, output};
                    const void* argument = p.code == FF_PROCESSFRAME ? static_cast<const void*>(input) : &copy;
                    const intptr_t r = resultOf(dispatchPlugMain(e.decl, &records, p.code, mixedPointer(argument), obj));
                    EXPECT_EQ(r, fails ? kEffectFailure : 0) << "frame " << frameNumber;
                    EXPECT_TRUE(std::vector<uint8_t>(output, output + bytes) == expected) << "frame " << frameNumber;
                    // Nothing outside the output is written.
                    const size_t outAt = size_t(output - buffer.data());
                    for (size_t i = 0; i < buffer.size(); ++i) {
                        if (i < outAt || i >= outAt + bytes) {
                            ASSERT_EQ(buffer[i], before[i]) << "byte " << i << ", frame " << frameNumber;
                        }
                    }
                    // The slot buffers come with the first frame; a steady
                    // stream allocates nothing.
                    if (frameNumber == 1) {
                        liveAfterFirst = liveAllocationCount();
                    } else {
                        EXPECT_EQ(liveAllocationCount(), liveAfterFirst);
                    }
                }
                const MultiFrameData* multi = obj->fMulti;
                EXPECT_EQ(multi->inputCount, 1u);
                EXPECT_EQ(multi->outputCount, 1u);
                for (const FrameSlot* slot : {multi->inputs[0], multi->outputs[0]}) {
                    EXPECT_EQ(slot->state, kFrameSlotHoldsFrame);
                    EXPECT_EQ(slot->width, kWidth);
                    EXPECT_EQ(slot->height, kHeight);
                    EXPECT_EQ(slot->bytesPerPixel, bpp);
                    EXPECT_NE(slot->data, nullptr);
                }
                deInstantiate(obj);
            }
        }
    }
}

}  // namespace
