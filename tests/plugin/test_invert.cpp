// A plug-in for the tests only: it inverts the picture and ends with the
// "FX Amount" cross-fade, and can be told to fail a frame. It also exports
// the allocator's test hooks (allocation_hooks.cpp) so that tests can inject
// allocation failures.
#include <cstddef>

#include "host/host_interface.h"
#include "platform/memory.h"

namespace {

struct InvertObj {
    PlugObj head;
    uint8_t* fEffectFrame;
    uint8_t* fInvertTable;
};

enum { kFailFrame, kFxAmount, kLevel, kParamCount };

constexpr ParamDef kParamDefs[kParamCount] = {
    makeParamDef("Fail Frame", 0.0f),
    makeParamDef("FX Amount", 1.0f),
    makeParamDef("Level", 0.5f),
};

// What processFrameMulti answers when told to fail: a code other than
// FF_FAIL, so tests see that results pass through unchanged.
constexpr uint32_t kFailureCode = uint32_t(-4);

bool allocateFrameBuffers(PlugObj* obj, int bytesPerPixel) {
    InvertObj* self = effectRecord<InvertObj>(obj);
    self->fEffectFrame = allocateFrameBuffer(obj, bytesPerPixel);
    return self->fEffectFrame != nullptr;
}

bool buildEffect(PlugObj* obj) {
    InvertObj* self = effectRecord<InvertObj>(obj);
    self->fInvertTable = static_cast<uint8_t*>(alignedAlloc(256));
    if (!self->fInvertTable)
        return false;
    for (int i = 0; i < 256; ++i)
        self->fInvertTable[i] = uint8_t(255 - i);
    return true;
}

uint32_t processFrameMulti(PlugObj* obj, MultiFrameData* pFrameData) {
    FrameJob job;
    if (!prepareFrameData(obj, pFrameData, &job))
        return FF_FAIL;
    InvertObj* self = effectRecord<InvertObj>(obj);
    const size_t bytes = size_t(job.width) * job.height * job.bytesPerPixel;
    if (obj->params[kFailFrame].value >= 0.5f) {
        // Scribble over the output to prove that the adapters discard it.
        for (size_t i = 0; i < bytes; ++i)
            job.output[i] = 0xA5;
        return kFailureCode;
    }
    for (size_t i = 0; i < bytes; ++i)
        self->fEffectFrame[i] = self->fInvertTable[job.input[i]];
    applyFxAmount(job.output, job.input, self->fEffectFrame, job.width, job.height, job.bytesPerPixel,
                  levelOf(obj->params[kFxAmount].value));
    return FF_SUCCESS;
}

constexpr OwnedBlocks kOwned[] = {
    XOL_OWNED(InvertObj, fEffectFrame, 1),
    XOL_OWNED(InvertObj, fInvertTable, 1),
};

constexpr PluginDecl kDecl = {
    makePlugInfo("qxTI", "XolTestInvert"),
    makeExtendedInfo(900, "Inverts the picture (test plug-in)", "XolTestInvert - Version 3.x - test use only"),
    kParamCount,
    kParamDefs,
    sizeof(InvertObj),
    allocateFrameBuffers,
    buildEffect,
    processFrameMulti,
    kOwned,
    2,
};

}  // namespace

XOL_DEFINE_PLUGMAIN(kDecl)
