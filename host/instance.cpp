// Instance creation and destruction, the multi-frame record and its slots.
#include <climits>
#include <initializer_list>
#include <cstring>
#include <mutex>

#include "host/host_interface.h"
#include "platform/frame_bytes.h"
#include "platform/memory.h"

// Every instance this library made and has not destroyed. A host may name a
// destroyed instance or a value that never was one; calls check this list
// first so that such a handle is refused instead of read.
static std::mutex gLiveLock;
static PlugObj* gLiveInstances = nullptr;

static void addLiveInstance(PlugObj* obj) {
    std::lock_guard<std::mutex> hold(gLiveLock);
    obj->nextLive = gLiveInstances;
    gLiveInstances = obj;
}

// Unlinks obj; false when it is not in the list.
static bool removeLiveInstance(PlugObj* obj) {
    std::lock_guard<std::mutex> hold(gLiveLock);
    for (PlugObj** link = &gLiveInstances; *link; link = &(*link)->nextLive) {
        if (*link == obj) {
            *link = obj->nextLive;
            return true;
        }
    }
    return false;
}

bool isLiveInstance(const PluginDecl* decl, const PlugObj* obj) {
    std::lock_guard<std::mutex> hold(gLiveLock);
    for (const PlugObj* live = gLiveInstances; live; live = live->nextLive)
        if (live == obj)
            return live->decl == decl;
    return false;
}

static uint8_t** ownedBlock(PlugObj* obj, const OwnedBlocks& run, uint32_t i) {
    return reinterpret_cast<uint8_t**>(reinterpret_cast<uint8_t*>(obj) + run.offset) + i;
}

static void releaseOwned(uint8_t** block) {
    alignedFree(*block);
    *block = nullptr;
}

// Releases whatever the record holds; safe on a partly built record because
// the record is zero-filled when allocated.
static void releaseInstance(PlugObj* obj) {
    const PluginDecl* decl = obj->decl;
    bool workBufferFirst = decl->ownedBlockRuns > 0 && decl->ownedBlocks[0].count > 0;
    if (workBufferFirst)
        releaseOwned(ownedBlock(obj, decl->ownedBlocks[0], 0));
    releaseMultiFrameData(obj);
    for (uint32_t r = 0; r < decl->ownedBlockRuns; ++r)
        for (uint32_t i = 0; i < decl->ownedBlocks[r].count; ++i)
            releaseOwned(ownedBlock(obj, decl->ownedBlocks[r], i));
    alignedFree(obj);
}

static bool allocateMultiFrameData(PlugObj* obj) {
    auto* multi = static_cast<MultiFrameData*>(alignedAllocZeroed(sizeof(MultiFrameData)));
    if (!multi)
        return false;
    obj->fMulti = multi;
    for (int i = 0; i < kMaxFrameSlots; ++i) {
        for (FrameSlot** slot : {&multi->inputs[i], &multi->outputs[i]}) {
            *slot = static_cast<FrameSlot*>(alignedAllocZeroed(sizeof(FrameSlot)));
            if (!*slot)
                return false;
            (*slot)->state = kFrameSlotEmpty;
        }
    }
    return true;
}

// Frame sizes every plug-in refuses: rows whose byte count an int cannot
// hold, and frames beyond the address space. A side of 0 is the effect's to
// judge: most draw nothing on such a frame.
static bool frameSizeUsable(const VideoInfoStruct* vi) {
    const size_t bpp = size_t(bytesPerPixelFor(vi->bitDepth));
    size_t bytes;
    return vi->frameHeight <= INT_MAX && size_t(vi->frameWidth) <= size_t(INT_MAX) / bpp &&
           checkedSize(vi->frameWidth, vi->frameHeight, bpp, &bytes);
}

PlugObj* initPlugObj(const PluginDecl* decl, const VideoInfoStruct* videoInfo) {
    if (!videoInfo || decl->recordSize < sizeof(PlugObj) || decl->numParams > kMaxParams)
        return nullptr;
    auto* obj = static_cast<PlugObj*>(alignedAllocZeroed(decl->recordSize));
    if (!obj)
        return nullptr;
    obj->decl = decl;
    obj->fMultiReady = 0;
    obj->videoInfo = *videoInfo;
    const uint32_t depth = obj->videoInfo.bitDepth;
    if ((depth != 1 && depth != 2) || !frameSizeUsable(&obj->videoInfo)) {
        alignedFree(obj);
        return nullptr;
    }
    const int bpp = bytesPerPixelFor(depth);
    if (decl->allocateFrameBuffers && !decl->allocateFrameBuffers(obj, bpp)) {
        releaseInstance(obj);
        return nullptr;
    }
    for (uint32_t i = 0; i < decl->numParams; ++i)
        obj->params[i].value = decl->paramDefs[i].defaultValue;
    if (!allocateMultiFrameData(obj)) {
        releaseInstance(obj);
        return nullptr;
    }
    obj->fMultiReady = 1;
    if (decl->buildEffect && !decl->buildEffect(obj)) {
        releaseInstance(obj);
        return nullptr;
    }
    addLiveInstance(obj);
    return obj;
}

uint8_t* allocateFrameBuffer(const PlugObj* obj, int bytesPerPixel) {
    size_t bytes;
    if (!checkedSize(obj->videoInfo.frameWidth, obj->videoInfo.frameHeight, size_t(bytesPerPixel), &bytes))
        return nullptr;
    return allocateZeroedFrameBytes(bytes);
}

bool fillFrameSlot(FrameSlot* slot, const uint8_t* frame, int width, int height, int bytesPerPixel) {
    size_t bytes;
    if (width < 0 || height < 0 || bytesPerPixel < 0 ||
        !checkedSize(size_t(width), size_t(height), size_t(bytesPerPixel), &bytes)) {
        releaseFrameSlot(slot);
        return false;
    }
    bool reuse = slot->data && slot->width == width && slot->height == height &&
                 slot->bytesPerPixel == bytesPerPixel;
    if (!reuse) {
        releaseFrameSlot(slot);
        slot->data = static_cast<uint8_t*>(alignedAlloc(bytes));
        if (!slot->data)
            return false;
    }
    slot->bytesPerPixel = bytesPerPixel;
    slot->state = (bytesPerPixel == 3 || bytesPerPixel == 4) ? kFrameSlotHoldsFrame : kFrameSlotEmpty;
    slot->width = width;
    slot->height = height;
    if (bytes && frame)
        std::memcpy(slot->data, frame, bytes);
    slot->ownedData = nullptr;
    slot->reserved[0] = slot->reserved[1] = 0;
    return true;
}

void releaseFrameSlot(FrameSlot* slot) {
    slot->state = kFrameSlotEmpty;
    if (slot->ownedData && slot->ownedData != slot->data)
        alignedFree(slot->ownedData);
    alignedFree(slot->data);
    slot->data = nullptr;
    slot->ownedData = nullptr;
    slot->width = slot->height = slot->bytesPerPixel = 0;
    slot->reserved[0] = slot->reserved[1] = 0;
}

// Releases the record whether or not it was finished, so a creation that
// failed half-way leaks nothing.
void releaseMultiFrameData(PlugObj* obj) {
    if (MultiFrameData* multi = obj->fMulti) {
        for (int i = 0; i < kMaxFrameSlots; ++i) {
            for (FrameSlot* slot : {multi->inputs[i], multi->outputs[i]}) {
                if (slot) {
                    releaseFrameSlot(slot);
                    alignedFree(slot);
                }
            }
        }
        alignedFree(multi);
        obj->fMulti = nullptr;
    }
    obj->fMultiReady = 0;
}

uint32_t deInstantiate(PlugObj* obj) {
    if (!obj || !removeLiveInstance(obj))
        return FF_FAIL;
    releaseInstance(obj);
    return FF_SUCCESS;
}
