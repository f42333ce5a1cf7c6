// The in-place and copy calls, adapted onto the multi-frame call, and the
// checks every frame begins with.
#include <cmath>
#include <cstring>

#include "host/host_interface.h"
#include "platform/error_report.h"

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

// Puts one frame into slot 0 and empties slots 1 to 15.
static bool loadSlots(FrameSlot** slots, uint32_t* count, const uint8_t* frame, const VideoInfoStruct& vi) {
    *count = 1;
    for (int i = 1; i < kMaxFrameSlots; ++i)
        releaseFrameSlot(slots[i]);
    return fillFrameSlot(slots[0], frame, int(vi.frameWidth), int(vi.frameHeight), bytesPerPixelFor(vi.bitDepth));
}

static size_t frameBytes(const VideoInfoStruct& vi) {
    return size_t(vi.frameWidth) * vi.frameHeight * size_t(bytesPerPixelFor(vi.bitDepth));
}

uint32_t processFrame(PlugObj* obj, void* frame) {
    if (!obj->fMultiReady) {
        reportError("processFrame Error", kNotReadyText);
        return FF_FAIL;
    }
    clampParameters(obj);
    MultiFrameData* multi = obj->fMulti;
    const auto* pixels = static_cast<const uint8_t*>(frame);
    if (!loadSlots(multi->inputs, &multi->inputCount, pixels, obj->videoInfo) ||
        !loadSlots(multi->outputs, &multi->outputCount, pixels, obj->videoInfo))
        return FF_FAIL;
    uint32_t r = obj->decl->processFrameMulti(obj, multi);
    if (r == FF_SUCCESS)
        std::memcpy(frame, multi->outputs[0]->data, frameBytes(obj->videoInfo));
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
    if (!loadSlots(multi->inputs, &multi->inputCount, static_cast<const uint8_t*>(copy->inputFrames[0]),
                   obj->videoInfo) ||
        !loadSlots(multi->outputs, &multi->outputCount, static_cast<const uint8_t*>(copy->outputFrame),
                   obj->videoInfo))
        return FF_FAIL;
    uint32_t r = obj->decl->processFrameMulti(obj, multi);
    if (r == FF_SUCCESS)
        std::memcpy(copy->outputFrame, multi->outputs[0]->data, frameBytes(obj->videoInfo));
    else
        std::memset(copy->outputFrame, 0, frameBytes(obj->videoInfo));
    return r;
}
