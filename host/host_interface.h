// The common steps every plug-in's instance creation, frame processing and
// destruction are built from, and the entry point dispatch.
#pragma once

#include <cstdint>

#include "host/plug_obj.h"
#include "platform/alpha_composite.h"

// Instance creation: the record, the video info copy and bit-depth check,
// the effect's two set-up steps, parameter defaults and the multi-frame
// record with its 32 empty slots. Null on any failure, with nothing kept.
PlugObj* initPlugObj(const PluginDecl* decl, const VideoInfoStruct* videoInfo);

// A zero-filled buffer of one frame of the instance's size; null when it
// cannot be allocated. For the effects' frame-sized work buffers.
uint8_t* allocateFrameBuffer(const PlugObj* obj, int bytesPerPixel);

// Slot operations. fillFrameSlot returns false when the buffer cannot be
// allocated; the slot is then left empty. A null frame fills the slot with a
// buffer of the frame's size and leaves its bytes to the caller.
bool fillFrameSlot(FrameSlot* slot, const uint8_t* frame, int width, int height, int bytesPerPixel);
void releaseFrameSlot(FrameSlot* slot);
void releaseMultiFrameData(PlugObj* obj);

// Destroys an instance made by initPlugObj; FF_FAIL, touching nothing, for
// anything else, such as an instance already destroyed.
uint32_t deInstantiate(PlugObj* obj);

// True while obj is an instance that initPlugObj made for decl and that has
// not been destroyed. Compares addresses only, so any value is safe to ask.
bool isLiveInstance(const PluginDecl* decl, const PlugObj* obj);

void clampParameters(PlugObj* obj);

// The frames a processFrameMulti works on, as the common checks hand them over.
struct FrameJob {
    const uint8_t* input;
    uint8_t* output;
    int bytesPerPixel;
    int width;
    int height;
};

// Whether the job's output frame shares any byte with its input frame: a pass
// that reads the input all over may then not write the output as it goes.
bool framesOverlap(const FrameJob& job);

// Clamps the parameters and checks the record; false after an error report.
bool prepareFrameData(PlugObj* obj, MultiFrameData* pFrameData, FrameJob* job);

uint32_t processFrame(PlugObj* obj, void* frame);
uint32_t processFrameCopy(PlugObj* obj, const ProcessFrameCopyStruct* copy);

// The cross-fade that ends every frame of the effects with "FX Amount". The
// effect image is the caller's own: an output that overlaps the input other
// than exactly on it gets the fade by way of the effect image, which then
// holds the faded frame.
uint32_t applyFxAmount(uint8_t* output, const uint8_t* input, uint8_t* effect, int width,
                       int height, int bytesPerPixel, int fxLevel);

// The per-channel weights of that cross-fade (input as a, effect as b), for
// effects that fuse it into their own last pass.
BlendWeights fxAmountWeights(int bytesPerPixel, int fxLevel);

// Where an effect's last pass puts a pixel when it fuses the cross-fade:
// into its own picture (the cross-fade follows as a pass of its own), or
// into the output cross-faded with the input pixel at its own position (a
// full fade keeps only the input's fourth byte).
enum class FadeFinish { Picture, FullFade, Blend };

// The finish for a pass that writes the output directly (fused) or not.
inline FadeFinish fadeFinishFor(bool fused, int fxLevel) {
    return !fused ? FadeFinish::Picture : fxLevel >= 255 ? FadeFinish::FullFade : FadeFinish::Blend;
}

// trunc(255 * value) in single precision, for a clamped parameter.
int levelOf(float value);

// The records codes 0 and 13 answer: one pair per plug-in library, filled
// from the declarations when the library loads and alive until it unloads,
// so every thread gets the same addresses and a host may keep them. They are
// writable, as hosts may write into what they are given; each call refills
// the record it answers.
struct PluginInfoRecords {
    PlugInfoStruct info;
    PlugExtendedInfoStruct extendedInfo;
};

FFMixed dispatchPlugMain(const PluginDecl* decl, PluginInfoRecords* records, uint32_t functionCode,
                         FFMixed inputValue, FFInstanceID instance);

// Defines the exported entry point of one plug-in library and its records.
#define XOL_DEFINE_PLUGMAIN(decl)                                                          \
    constinit static PluginInfoRecords xolInfoRecords = {(decl).info, (decl).extendedInfo}; \
    extern "C" __attribute__((visibility("default"))) FFMixed plugMain(                    \
        uint32_t functionCode, FFMixed inputValue, FFInstanceID instance) {                \
        return dispatchPlugMain(&(decl), &xolInfoRecords, functionCode, inputValue, instance); \
    }
