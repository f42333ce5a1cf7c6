// The in-place and copy calls, adapted onto the multi-frame call, and the
// checks every frame begins with.
#include <cmath>

#include "host/host_interface.h"
#include "platform/error_report.h"
#include "platform/frame_bytes.h"

static const char kNotReadyText[] = "pPlugObj->fMultiReady is false, setup for processing hasn't been done.";
static const char kMultiCaption[] = "Xol_Multi";

void clampParameters(PlugObj* obj) {
    for (uint32_t i = 0; i < obj->decl->numParams; ++i) {
        float v = obj->params[i].value;
        if (std::isnan(v))
            v = 0.0f;  // a value that is not a number would defeat every range test downstream
        obj->params[i].value = v > 1.0f ? 1.0f : v < 0.0f ? 0.0f : v;
    }
}

int levelOf(float value) {
    return static_cast<int>(255.0f * value);
}

bool framesOverlap(const FrameJob& job) {
    const size_t bytes = size_t(job.width) * size_t(job.height) * size_t(job.bytesPerPixel);
    const uintptr_t in = reinterpret_cast<uintptr_t>(job.input), out = reinterpret_cast<uintptr_t>(job.output);
    return in < out + bytes && out < in + bytes;
}

bool prepareFrameData(PlugObj* obj, MultiFrameData* pFrameData, FrameJob* job) {
    clampParameters(obj);
    const char* failure = nullptr;
    if (!obj->fMultiReady) {
        failure = "Error: fMultiReady == false";
    } else if (!obj->fMulti) {
        failure = "Error: fMulti == NULL";
    } else if (!pFrameData) {
        failure = "Error: pFrameData == NULL";
    } else {
        const FrameSlot* in = pFrameData->inputCount ? pFrameData->inputs[0] : nullptr;
        const FrameSlot* out = pFrameData->outputCount ? pFrameData->outputs[0] : nullptr;
        const int instanceBpp = bytesPerPixelFor(obj->videoInfo.bitDepth);
        // A host's record may name slots that do not exist or claim pixels larger
        // than the instance's buffers; either would read past a buffer.
        if (!in || !out || !in->data || !out->data || in->bytesPerPixel < 0 ||
            in->bytesPerPixel > instanceBpp) {
            failure = "Error: No valid input data present";
        } else {
            job->input = in->data;
            job->output = out->data;
            job->bytesPerPixel = in->bytesPerPixel;
            job->width = int(obj->videoInfo.frameWidth);
            job->height = int(obj->videoInfo.frameHeight);
            return true;
        }
    }
    reportError(kMultiCaption, failure);
    return false;
}

static size_t frameBytes(const VideoInfoStruct& vi) {
    return size_t(vi.frameWidth) * vi.frameHeight * size_t(bytesPerPixelFor(vi.bitDepth));
}

// Gives slot 0 a buffer of the instance's frame size and empties slots 1 to
// 15. With a frame the buffer gets a copy of it; without, the caller has no
// use for its bytes and they stay as they were. The buffer comes even when
// the call renders past it, so the slots, the allocations and the failure of
// a first frame whose buffer cannot be had are the same on every path.
static bool loadSlots(FrameSlot** slots, uint32_t* count, const uint8_t* frame, const VideoInfoStruct& vi) {
    *count = 1;
    for (int i = 1; i < kMaxFrameSlots; ++i)
        releaseFrameSlot(slots[i]);
    if (!fillFrameSlot(slots[0], nullptr, int(vi.frameWidth), int(vi.frameHeight), bytesPerPixelFor(vi.bitDepth)))
        return false;
    if (frame)
        copyFrameBytes(slots[0]->data, frame, frameBytes(vi));
    return true;
}

// Runs the effect from `input` into `output` through a record of the
// adapter's own that describes them as the instance's slot 0 would. The
// instance's slots keep their buffers, so nothing ever releases a host's.
static uint32_t renderInto(PlugObj* obj, const uint8_t* input, uint8_t* output) {
    FrameSlot in = *obj->fMulti->inputs[0], out = *obj->fMulti->outputs[0];
    in.data = const_cast<uint8_t*>(input);
    out.data = output;
    MultiFrameData record{};
    record.inputCount = record.outputCount = 1;
    record.inputs[0] = &in;
    record.outputs[0] = &out;
    return obj->decl->processFrameMulti(obj, &record);
}

static bool framesMeet(const PlugObj* obj, const uint8_t* input, uint8_t* output) {
    const VideoInfoStruct& vi = obj->videoInfo;
    return framesOverlap(FrameJob{input, output, bytesPerPixelFor(vi.bitDepth), int(vi.frameWidth),
                                  int(vi.frameHeight)});
}

uint32_t processFrame(PlugObj* obj, void* frame) {
    if (!obj->fMultiReady) {
        reportError("processFrame Error", kNotReadyText);
        return FF_FAIL;
    }
    clampParameters(obj);
    MultiFrameData* multi = obj->fMulti;
    if (!multi)
        return obj->decl->processFrameMulti(obj, multi);  // its checks report the missing record
    auto* pixels = static_cast<uint8_t*>(frame);
    // The effect reads a copy of the frame in input slot 0 and so never what
    // it writes. An effect that fails only before writing may then render
    // straight into the host's frame: a success leaves there what it wrote
    // and, where it wrote nothing, the frame's own bytes, just as output slot
    // 0 filled with the same frame and copied back would; a failure leaves
    // the frame as it was. Otherwise the effect renders into output slot 0,
    // filled with the frame for the bytes it may leave unwritten.
    const bool direct = obj->decl->failsBeforeWriting;
    if (!loadSlots(multi->inputs, &multi->inputCount, pixels, obj->videoInfo) ||
        !loadSlots(multi->outputs, &multi->outputCount, direct ? nullptr : pixels, obj->videoInfo))
        return FF_FAIL;
    if (direct)
        return renderInto(obj, multi->inputs[0]->data, pixels);
    const uint32_t r = obj->decl->processFrameMulti(obj, multi);
    if (r == FF_SUCCESS)
        copyFrameBytes(pixels, multi->outputs[0]->data, frameBytes(obj->videoInfo));
    return r;
}

uint32_t processFrameCopy(PlugObj* obj, const ProcessFrameCopyStruct* copy) {
    if (!obj->fMultiReady) {
        reportError("processFrameCopy Error", kNotReadyText);
        return FF_FAIL;
    }
    if (copy->numInputFrames == 0 || !copy->inputFrames || !copy->inputFrames[0] || !copy->outputFrame)
        return FF_FAIL;
    clampParameters(obj);
    MultiFrameData* multi = obj->fMulti;
    const auto* input = static_cast<const uint8_t*>(copy->inputFrames[0]);
    auto* output = static_cast<uint8_t*>(copy->outputFrame);
    uint32_t r;
    if (!multi) {
        r = obj->decl->processFrameMulti(obj, multi);  // its checks report the missing record
    } else {
        // Rendering straight into the host's output changes nothing the host
        // sees, whatever the effect: output slot 0 would hold the host's
        // output and go back whole on success, so where the effect writes the
        // host gets what it wrote and elsewhere its own bytes; a failure
        // clears the output whatever was written. The effect may read the
        // host's input too, unless the output lies on it: then it reads a
        // copy, so that what it writes never changes what it has still to
        // read, as with two separate buffers.
        const bool meet = framesMeet(obj, input, output);
        if (!loadSlots(multi->inputs, &multi->inputCount, meet ? input : nullptr, obj->videoInfo) ||
            !loadSlots(multi->outputs, &multi->outputCount, nullptr, obj->videoInfo))
            return FF_FAIL;
        r = renderInto(obj, meet ? multi->inputs[0]->data : input, output);
    }
    if (r != FF_SUCCESS)
        fillFrameBytes(output, 0, frameBytes(obj->videoInfo));
    return r;
}
