// The instance record head that every plug-in's record starts with, and the
// plain declaration record through which a plug-in describes itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/ff_records.h"

inline constexpr uint32_t kMaxParams = 16;

struct PluginDecl;

struct PlugObj {
    uint8_t fMultiReady;
    MultiFrameData* fMulti;
    ParamSlot params[kMaxParams];
    VideoInfoStruct videoInfo;
    const PluginDecl* decl;
    PlugObj* nextLive;  // the library's list of live instances
};

// A run of owned block pointers inside a plug-in's record, released with
// alignedFree when the instance is destroyed.
struct OwnedBlocks {
    size_t offset;
    uint32_t count;
};

struct PluginDecl {
    PlugInfoStruct info;
    PlugExtendedInfoStruct extendedInfo;
    uint32_t numParams;
    const ParamDef* paramDefs;

    size_t recordSize;  // the plug-in's record, PlugObj first
    // Effect set-up before the multi-frame record (frame-sized work buffers)
    // and after it (maps, tables, state). Each returns false when an
    // allocation fails; the partly built record is then released.
    bool (*allocateFrameBuffers)(PlugObj* obj, int bytesPerPixel);
    bool (*buildEffect)(PlugObj* obj);
    uint32_t (*processFrameMulti)(PlugObj* obj, MultiFrameData* pFrameData);

    // Blocks the record owns. The first run's first block is the frame-sized
    // work buffer, released before the multi-frame record.
    const OwnedBlocks* ownedBlocks;
    uint32_t ownedBlockRuns;

    // The effect's promise that a frame that fails has written no byte of
    // the output, which lets the in-place call render straight into the
    // host's frame. Without it the adapters make every copy.
    bool failsBeforeWriting = false;
};

template <size_t N>
constexpr void copyChars(char (&field)[N], const char* text) {
    size_t i = 0;
    for (; i < N && text[i]; ++i)
        field[i] = text[i];
    for (; i < N; ++i)
        field[i] = 0;
}

constexpr PlugInfoStruct makePlugInfo(const char* uniqueId, const char* name) {
    PlugInfoStruct info{1, 0, {}, {}, 0};
    copyChars(info.uniqueId, uniqueId);
    copyChars(info.pluginName, name);
    return info;
}

constexpr PlugExtendedInfoStruct makeExtendedInfo(uint32_t minorVersion, const char* description,
                                                  const char* about) {
    return PlugExtendedInfoStruct{3, minorVersion, description, about, 0, nullptr};
}

constexpr ParamDef makeParamDef(const char* name, float defaultValue) {
    ParamDef def{defaultValue, {}};
    copyChars(def.name, name);
    return def;
}

#define XOL_OWNED(Record, field, n) OwnedBlocks{offsetof(Record, field), (n)}

// The records a plug-in is described by: its own record type sits behind the head.
template <typename Record>
Record* effectRecord(PlugObj* obj) {
    static_assert(offsetof(Record, head) == 0, "PlugObj must lead the record");
    return reinterpret_cast<Record*>(obj);
}
