// Records exchanged with a FreeFrame 1.0 host, and the multi-frame extension.
// On 32-bit x86 they have exactly the sizes hosts were built against; on 64-bit
// the address-carrying values are pointer-sized and the records take natural
// C alignment.
#pragma once

#include <cstddef>
#include <cstdint>

// One pointer-sized value: a 32-bit number, the bits of a float, or an address.
union FFMixed {
    uint32_t UIntValue;
    float FloatValue;
    void* PointerValue;
};

typedef void* FFInstanceID;

// FF_FAIL has every bit set, so hosts reading 32 or 64 bits both see it.
inline constexpr uint32_t FF_SUCCESS = 0;
inline constexpr uint32_t FF_FAIL = 0xFFFFFFFFu;

enum FFFunctionCode : uint32_t {
    FF_GETINFO = 0,
    FF_INITIALISE = 1,
    FF_DEINITIALISE = 2,
    FF_PROCESSFRAME = 3,
    FF_GETNUMPARAMETERS = 4,
    FF_GETPARAMETERNAME = 5,
    FF_GETPARAMETERDEFAULT = 6,
    FF_GETPARAMETERDISPLAY = 7,
    FF_SETPARAMETER = 8,
    FF_GETPARAMETER = 9,
    FF_GETPLUGINCAPS = 10,
    FF_INSTANTIATE = 11,
    FF_DEINSTANTIATE = 12,
    FF_GETEXTENDEDINFO = 13,
    FF_PROCESSFRAMECOPY = 14,
    FF_GETPARAMETERTYPE = 15,
    FF_PROCESSFRAMEMULTI = 16,
};

struct PlugInfoStruct {
    uint32_t apiMajorVersion;
    uint32_t apiMinorVersion;
    char uniqueId[4];
    char pluginName[16];
    uint32_t pluginType;
};

struct PlugExtendedInfoStruct {
    uint32_t pluginMajorVersion;
    uint32_t pluginMinorVersion;
    const char* description;
    const char* about;
    uint32_t extendedDataSize;
    const void* extendedDataBlock;
};

struct VideoInfoStruct {
    uint32_t frameWidth;
    uint32_t frameHeight;
    uint32_t bitDepth;  // 0 = 16-bit, 1 = 24-bit, 2 = 32-bit
    uint32_t orientation;
};

struct ProcessFrameCopyStruct {
    uint32_t numInputFrames;
    void** inputFrames;
    void* outputFrame;
};

struct SetParameterStruct {
    uint32_t index;
    FFMixed value;  // the float sits in the low four bytes
};

inline constexpr int kFrameSlotEmpty = 1;
inline constexpr int kFrameSlotHoldsFrame = 1001;
inline constexpr int kMaxFrameSlots = 16;

struct FrameSlot {
    int32_t state;
    int32_t bytesPerPixel;
    uint8_t* data;
    int32_t width;
    int32_t height;
    uint8_t* ownedData;
    int32_t reserved[2];
};

struct MultiFrameData {
    uint32_t inputCount;
    FrameSlot* inputs[kMaxFrameSlots];
    uint32_t outputCount;
    FrameSlot* outputs[kMaxFrameSlots];
};

// Parameter declarations and per-instance parameter values.
struct ParamDef {
    float defaultValue;
    char name[16];
};

struct ParamSlot {
    float value;
    char displayText[16];
};

#define XOL_CHECK_SIZE(type, size32, size64) \
    static_assert(sizeof(type) == (sizeof(void*) == 4 ? (size32) : (size64)), #type " layout")

XOL_CHECK_SIZE(FFMixed, 4, 8);
XOL_CHECK_SIZE(PlugInfoStruct, 32, 32);
XOL_CHECK_SIZE(PlugExtendedInfoStruct, 24, 40);
XOL_CHECK_SIZE(VideoInfoStruct, 16, 16);
XOL_CHECK_SIZE(ProcessFrameCopyStruct, 12, 24);
XOL_CHECK_SIZE(SetParameterStruct, 8, 16);
XOL_CHECK_SIZE(MultiFrameData, 136, 272);
XOL_CHECK_SIZE(FrameSlot, 32, 40);
static_assert(sizeof(ParamDef) == 20, "ParamDef layout");
static_assert(offsetof(SetParameterStruct, value) == sizeof(void*), "value follows the index");

#undef XOL_CHECK_SIZE

inline int bytesPerPixelFor(uint32_t bitDepth) {
    return bitDepth == 2 ? 4 : bitDepth == 1 ? 3 : 2;
}
