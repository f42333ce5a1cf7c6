// libFuzzer target: drives one plug-in library through a fuzzer-chosen
// sequence of plugMain calls, as a careless host might make them.
//
// The plug-in is named by the environment variable XOL_FUZZ_PLUGIN (the path
// of its .so), so one program serves every plug-in:
//   XOL_FUZZ_PLUGIN=build-fuzz/plugins/<Name>.so xol_plugmain_fuzz -close_fd_mask=2 DIR
// (-close_fd_mask=2 silences the plug-ins' error reports; crash reports still
// show. Run a saved input alone, its file as the only argument and without
// that flag, to see this target's own message about a wrong answer.)
// tests/fuzz/replay_main.cpp runs the same code without libFuzzer, so the
// test suites replay the corpus.
//
// Input format. The input is a list of commands, read byte by byte; once it
// is used up every further byte reads as 0 and no new command starts. A
// command is one byte c, chosen by c % 8, followed by its operands:
//
//   0 instantiate  S K [size bytes] D O
//   1 deInstantiate H
//   2 setParameter  H I V
//   3 any other call  C I H       (code C with the number I as its input)
//   4 processFrame (code 3)       H P
//   5 processFrameCopy (code 14)  H N F P
//   6 processFrameMulti (code 16) H A B X Y F P
//   7 thread count                T  (OpenMP threads 1 + T % 3 from now on)
//
// Operands (one byte each unless said otherwise):
//   S  a slot 0..3 for the new handle (S % 4).
//   K  the frame size, K % 8:
//      0-3 tiny, two more bytes a, b: 1 + a % 32 by 1 + b % 32;
//      4-5 small, two more bytes a, b: a % 129 by b % 129;
//      6 up to 512 per side, four more bytes: two 16-bit sides, each % 513;
//      7 one more byte e: entry e % (n + 1) of the n kOddSizes (quarter-size
//        frames, zero sides, sizes whose byte count overflows), where entry
//        n is no VideoInfoStruct at all (a null address).
//   D  bit depth kDepths[D % 8]; O orientation (the byte as it stands).
//   H  the handle a call names, H % 8: 0-3 the handle in that slot (live,
//      destroyed or never set), 4 null, 5 an address that is no instance,
//      6 one byte past a live instance, 7 the last handle destroyed.
//   I  I < 224: I % 32; else four more bytes: any 32-bit number.
//   V  V < 16: kSpecialValues[V] (NaN, infinities, denormals, huge numbers);
//      V < 128: (V - 16) / 111; else four more bytes: the float's raw bits.
//   C  C < 224: C % 20 (17-19 are no function); else four more bytes: any
//      code. Codes that take an address (3, 8, 11, 14, 16) get a null one.
//   P  picture: 0 black, 1 white, else a pseudo-random picture seeded by P;
//      255 for code 3 means a null frame address.
//   N  numInputFrames: N < 5: N, else 0xFFFFFFFF.
//   F  flags. Code 14: 1 null record, 2 null inputFrames, 4 null first
//      input, 8 null output, 16 output on the input frame. Code 16: 1 null
//      record, 2 null input slot 0, 4 null output slot 0, 8 null input
//      pixels, 16 null output pixels, 32 output on the input pixels,
//      64 every other slot filled as well, 128 slot sizes and states garbage.
//   A, B  inputCount, outputCount: kCounts[A % 8], kCounts[B % 8].
//   X, Y  bytesPerPixel of input and output slot 0: kPixelSizes[X % 12].
//
// The target keeps at most 4 live instances and a budget of 32768 pixels
// created and rendered per input; commands beyond them are skipped. It passes every frame buffer at
// exactly the size the host interface promises the plug-in (the instance's
// width, height and bytes per pixel), so any access outside it is the
// plug-in's fault. It checks the answers that are certain: instantiate gives
// FF_FAIL or a new handle, deInstantiate succeeds exactly on a live handle,
// calls on anything but a live handle fail, well-formed frames on a live
// instance succeed, and refused frames leave the host's pictures as they were.
// At the end it destroys every live instance, so the
// leak check sees everything the plug-in kept.
#include <omp.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/host_lib/ff_host.h"

namespace {

constexpr int kSlots = 4;
constexpr int kMaxLive = 4;
// Pixels one input may create and render in all, so each run stays short
// (a few tens of milliseconds at most under the sanitizers).
constexpr uint64_t kPixelBudget = 1u << 15;

struct OddSize {
    uint32_t width, height;
};
// Quarter-size frames and sides at the engines' limits (all within the pixel
// budget), zero sides, and sizes whose byte count overflows.
const OddSize kOddSizes[] = {
    {4097, 4},   {4100, 7},   {4, 4097},        {5000, 6},        {8192, 4},       {4, 8192},
    {8193, 3},   {16384, 2},  {32768, 1},       {1, 32768},       {32769, 1},      {4096, 8},
    {0, 0},      {0, 16},     {16, 0},          {1, 1},           {0xFFFFFFFFu, 1}, {1, 0xFFFFFFFFu},
    {0x80000000u, 0x80000000u}, {0x2AAAAAABu, 1}, {1, 0x80000000u}, {0x40000000u, 0x40000000u},
};
constexpr size_t kOddSizeCount = sizeof kOddSizes / sizeof kOddSizes[0];
const uint32_t kDepths[8] = {1, 2, 1, 2, 0, 3, 0xFFFFFFFFu, 0x80000002u};
const uint32_t kCounts[8] = {0, 1, 1, 1, 2, 16, 17, 0xFFFFFFFFu};
// 0 stands for the instance's own pixel size.
const int32_t kPixelSizes[12] = {0, 0, 0, 3, 4, -1, 1, 2, 5, -4, INT_MIN, INT_MAX};

float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

const float kSpecialValues[16] = {
    0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 2.0f, NAN, -NAN, INFINITY, -INFINITY,
    floatFromBits(1), floatFromBits(0x80000001u), FLT_MAX, -FLT_MAX, 1e30f, 0.99999994f,
};

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "plugmain_fuzz: %s\n", what);
        std::abort();
    }
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

uint8_t nextByte(Reader* r) {
    return r->pos < r->size ? r->data[r->pos++] : 0;
}

uint32_t nextU32(Reader* r) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(nextByte(r)) << (8 * i);
    return v;
}

struct LiveInstance {
    FFInstanceID handle;
    VideoInfoStruct info;
};

struct Session {
    const LoadedPlugin* plugin;
    FFInstanceID slots[kSlots] = {};
    std::vector<LiveInstance> live;
    FFInstanceID lastDestroyed = nullptr;
    uint64_t budget = kPixelBudget;
    uint8_t notAnInstance[256] = {};
};

const LiveInstance* findLive(const Session& s, FFInstanceID handle) {
    for (const LiveInstance& l : s.live)
        if (l.handle == handle)
            return &l;
    return nullptr;
}

FFInstanceID readHandle(Session* s, Reader* r) {
    const int choice = nextByte(r) % 8;
    if (choice < kSlots)
        return s->slots[choice];
    switch (choice) {
    case 4:
        return nullptr;
    case 5:
        return s->notAnInstance;
    case 6:
        return s->live.empty() ? nullptr : static_cast<uint8_t*>(s->live[0].handle) + 1;
    default:
        return s->lastDestroyed;
    }
}

uint32_t readIndex(Reader* r) {
    const uint8_t b = nextByte(r);
    return b < 224 ? b % 32 : nextU32(r);
}

float readValue(Reader* r) {
    const uint8_t b = nextByte(r);
    if (b < 16)
        return kSpecialValues[b];
    if (b < 128)
        return float(b - 16) / 111.0f;
    return floatFromBits(nextU32(r));
}

size_t frameBytesOf(const VideoInfoStruct& vi) {
    return size_t(vi.frameWidth) * vi.frameHeight * size_t(bytesPerPixelFor(vi.bitDepth));
}

// A host's frame buffer of `bytes` bytes. It has an address of its own even
// when the frame has no bytes: a host hands an empty frame over by address.
std::vector<uint8_t> hostBuffer(size_t bytes, uint8_t fill) {
    std::vector<uint8_t> buffer;
    buffer.reserve(bytes + 1);
    buffer.assign(bytes, fill);
    return buffer;
}

std::vector<uint8_t> makePicture(size_t bytes, uint8_t seed) {
    std::vector<uint8_t> picture = hostBuffer(bytes, seed == 1 ? 0xFF : 0x00);
    if (seed > 1) {
        uint32_t state = seed * 2654435761u;
        for (auto& b : picture) {
            state = state * 1664525u + 1013904223u;
            b = uint8_t(state >> 24);
        }
    }
    return picture;
}

// The frame size a call on this handle is made with; false when the
// budget is spent. A handle that is not live gets a small buffer: the
// plug-in must refuse it before touching any pixel.
bool frameBytesFor(Session* s, FFInstanceID handle, size_t* bytes) {
    const LiveInstance* l = findLive(*s, handle);
    const uint64_t pixels = l ? uint64_t(l->info.frameWidth) * l->info.frameHeight : 1;
    if (pixels > s->budget)
        return false;
    s->budget -= pixels;
    *bytes = l ? frameBytesOf(l->info) : 16;
    return true;
}

bool isFailure(FFMixed result) {
    return reinterpret_cast<uintptr_t>(result.PointerValue) == uintptr_t(-1);
}

void instantiate(Session* s, Reader* r) {
    const int slot = nextByte(r) % kSlots;
    VideoInfoStruct vi{};
    bool noInfo = false;
    const int kind = nextByte(r) % 8;
    if (kind < 4) {
        vi.frameWidth = 1 + nextByte(r) % 32;
        vi.frameHeight = 1 + nextByte(r) % 32;
    } else if (kind < 6) {
        vi.frameWidth = nextByte(r) % 129;
        vi.frameHeight = nextByte(r) % 129;
    } else if (kind == 6) {
        vi.frameWidth = (nextByte(r) | uint32_t(nextByte(r)) << 8) % 513;
        vi.frameHeight = (nextByte(r) | uint32_t(nextByte(r)) << 8) % 513;
    } else {
        const size_t odd = nextByte(r) % (kOddSizeCount + 1);
        noInfo = odd == kOddSizeCount;
        if (!noInfo) {
            vi.frameWidth = kOddSizes[odd].width;
            vi.frameHeight = kOddSizes[odd].height;
        }
    }
    vi.bitDepth = kDepths[nextByte(r) % 8];
    vi.orientation = nextByte(r);
    // Sizes past the memory cap are only made when the host interface
    // refuses them before allocating (a byte count an int row or the address
    // space cannot hold). A side of 0 is the effect's to accept or refuse.
    const uint64_t pixels = uint64_t(vi.frameWidth) * vi.frameHeight;
    const bool refusedByHost = vi.frameHeight > INT_MAX || vi.frameWidth > uint32_t(INT_MAX / 4);
    if (int(s->live.size()) >= kMaxLive || (!refusedByHost && pixels > s->budget))
        return;
    if (!refusedByHost)
        s->budget -= pixels;
    const FFMixed result = callPlugin(*s->plugin, FF_INSTANTIATE, mixedPointer(noInfo ? nullptr : &vi));
    const bool usable = !noInfo && !refusedByHost && (vi.bitDepth == 1 || vi.bitDepth == 2);
    if (isFailure(result))
        return;
    require(usable, "instantiate accepted an unusable request");
    require(result.PointerValue && !findLive(*s, result.PointerValue), "instantiate gave no new handle");
    s->live.push_back({result.PointerValue, vi});
    s->slots[slot] = result.PointerValue;
}

void deInstantiate(Session* s, Reader* r) {
    FFInstanceID handle = readHandle(s, r);
    const uint32_t result = callLow(*s->plugin, FF_DEINSTANTIATE, mixedNumber(0), handle);
    const LiveInstance* l = findLive(*s, handle);
    require((result == FF_SUCCESS) == (l != nullptr), "deInstantiate answered wrongly for the handle");
    if (l) {
        s->live.erase(s->live.begin() + (l - s->live.data()));
        s->lastDestroyed = handle;
    }
}

void setParameter(Session* s, Reader* r) {
    FFInstanceID handle = readHandle(s, r);
    SetParameterStruct set;
    set.index = readIndex(r);
    set.value = mixedFloat(readValue(r));
    const uint32_t result = callLow(*s->plugin, FF_SETPARAMETER, mixedPointer(&set), handle);
    require(findLive(*s, handle) || result == FF_FAIL, "a call on no instance succeeded");
}

// Reads what a call's answer points at, so that a pointer into freed or
// foreign memory shows up here.
volatile uint8_t gSink;
void touch(const void* p, size_t bytes) {
    if (!p || reinterpret_cast<uintptr_t>(p) == uintptr_t(-1))
        return;
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < bytes; ++i)
        gSink = gSink + b[i];
}

void otherCall(Session* s, Reader* r) {
    const uint8_t c = nextByte(r);
    const uint32_t code = c < 224 ? c % 20 : nextU32(r);
    const uint32_t index = readIndex(r);
    FFInstanceID handle = readHandle(s, r);
    const bool takesAddress = code == FF_PROCESSFRAME || code == FF_SETPARAMETER || code == FF_INSTANTIATE ||
                              code == FF_PROCESSFRAMECOPY || code == FF_PROCESSFRAMEMULTI;
    const bool live = findLive(*s, handle) != nullptr;
    const FFMixed result =
        callPlugin(*s->plugin, code, takesAddress ? mixedPointer(nullptr) : mixedNumber(index), handle);
    if (takesAddress) {
        require(isFailure(result), "a null address was accepted");
        return;
    }
    switch (code) {
    case FF_GETINFO:
        touch(result.PointerValue, sizeof(PlugInfoStruct));
        break;
    case FF_GETPARAMETERNAME:
    case FF_GETPARAMETERDISPLAY:
        touch(result.PointerValue, 16);
        break;
    case FF_GETEXTENDEDINFO: {
        const auto* e = static_cast<const PlugExtendedInfoStruct*>(result.PointerValue);
        touch(e, sizeof *e);
        if (e) {
            touch(e->description, e->description ? std::strlen(e->description) : 0);
            touch(e->about, e->about ? std::strlen(e->about) : 0);
        }
        break;
    }
    case FF_DEINSTANTIATE:
        // deInstantiate takes no input; the number changes nothing.
        require((result.UIntValue == FF_SUCCESS) == live, "deInstantiate answered wrongly for the handle");
        if (live) {
            const LiveInstance* l = findLive(*s, handle);
            s->live.erase(s->live.begin() + (l - s->live.data()));
            s->lastDestroyed = handle;
        }
        break;
    default:
        break;
    }
    // The calls that read an instance fail on anything else.
    if (code == FF_GETPARAMETERDISPLAY || code == FF_GETPARAMETER)
        require(live || isFailure(result), "a call on no instance succeeded");
}

void processInPlaceCall(Session* s, Reader* r) {
    FFInstanceID handle = readHandle(s, r);
    const uint8_t picture = nextByte(r);
    size_t bytes;
    if (!frameBytesFor(s, handle, &bytes))
        return;
    std::vector<uint8_t> frame = makePicture(bytes, picture);
    const uint32_t result =
        callLow(*s->plugin, FF_PROCESSFRAME, mixedPointer(picture == 255 ? nullptr : frame.data()), handle);
    const bool live = findLive(*s, handle) != nullptr;
    require(live || result == FF_FAIL, "a frame on no instance succeeded");
    require(!live || picture == 255 || result == FF_SUCCESS, "a well-formed in-place frame failed");
    require(picture != 255 || result == FF_FAIL, "a null frame was accepted");
    require(result == FF_SUCCESS || picture == 255 || frame == makePicture(bytes, picture),
            "a failed in-place frame changed the picture");
}

void processCopyCall(Session* s, Reader* r) {
    FFInstanceID handle = readHandle(s, r);
    const uint8_t n = nextByte(r);
    const uint8_t flags = nextByte(r);
    const uint8_t picture = nextByte(r);
    size_t bytes;
    if (!frameBytesFor(s, handle, &bytes))
        return;
    const uint32_t count = n < 5 ? n : 0xFFFFFFFFu;
    std::vector<uint8_t> input = makePicture(bytes, picture), output = hostBuffer(bytes, 0x5A);
    // However many frames the record claims, the host has at most four.
    std::vector<void*> inputs(count == 0 ? 1 : count > 4 ? 4 : count, input.data());
    if (flags & 4)
        inputs[0] = nullptr;
    ProcessFrameCopyStruct copy{count, (flags & 2) ? nullptr : inputs.data(),
                                (flags & 8) ? nullptr : (flags & 16) ? input.data() : output.data()};
    const uint32_t result =
        callLow(*s->plugin, FF_PROCESSFRAMECOPY, mixedPointer((flags & 1) ? nullptr : &copy), handle);
    const bool live = findLive(*s, handle) != nullptr;
    const bool wellFormed = count > 0 && !(flags & 15);
    require(live || result == FF_FAIL, "a frame on no instance succeeded");
    require(wellFormed || result == FF_FAIL, "a malformed copy record was accepted");
    require(!live || !wellFormed || result == FF_SUCCESS, "a well-formed copy frame failed");
    require(result == FF_SUCCESS || (flags & 16) || output == std::vector<uint8_t>(bytes, 0x5A),
            "a refused copy call wrote its output");
}

void processMultiCall(Session* s, Reader* r) {
    FFInstanceID handle = readHandle(s, r);
    const uint32_t inputCount = kCounts[nextByte(r) % 8];
    const uint32_t outputCount = kCounts[nextByte(r) % 8];
    int32_t inputBpp = kPixelSizes[nextByte(r) % 12];
    int32_t outputBpp = kPixelSizes[nextByte(r) % 12];
    const uint8_t flags = nextByte(r);
    const uint8_t picture = nextByte(r);
    size_t bytes;
    if (!frameBytesFor(s, handle, &bytes))
        return;
    const LiveInstance* l = findLive(*s, handle);
    const int instanceBpp = l ? bytesPerPixelFor(l->info.bitDepth) : 4;
    if (inputBpp == 0)
        inputBpp = instanceBpp;
    if (outputBpp == 0)
        outputBpp = instanceBpp;
    std::vector<uint8_t> input = makePicture(bytes, picture), output = hostBuffer(bytes, 0x5A);
    const int32_t width = l ? int32_t(l->info.frameWidth) : 2, height = l ? int32_t(l->info.frameHeight) : 2;
    HostFrameRecord host;
    makeHostFrameRecord(&host, input.data(), (flags & 32) ? input.data() : output.data(), width, height,
                        inputBpp);
    host.output.bytesPerPixel = outputBpp;
    if (flags & 8)
        host.input.data = nullptr;
    if (flags & 16)
        host.output.data = nullptr;
    if (flags & 128) {
        for (FrameSlot* slot : {&host.input, &host.output}) {
            slot->state = -7;
            slot->width = -width;
            slot->height = INT_MAX;
            slot->reserved[0] = -1;
        }
    }
    host.record.inputCount = inputCount;
    host.record.outputCount = outputCount;
    // Other slots: empty records, or (flag 64) every pointer set.
    FrameSlot spare[2 * kMaxFrameSlots] = {};
    for (int i = 1; i < kMaxFrameSlots && (flags & 64); ++i) {
        spare[i] = host.input;
        spare[kMaxFrameSlots + i] = host.output;
        host.record.inputs[i] = &spare[i];
        host.record.outputs[i] = &spare[kMaxFrameSlots + i];
    }
    if (flags & 2)
        host.record.inputs[0] = nullptr;
    if (flags & 4)
        host.record.outputs[0] = nullptr;
    const uint32_t result =
        callLow(*s->plugin, FF_PROCESSFRAMEMULTI, mixedPointer((flags & 1) ? nullptr : &host.record), handle);
    const bool missing = (flags & 31) || inputCount == 0 || outputCount == 0;
    const bool wellFormed = !missing && inputBpp == instanceBpp;
    require(l || result == FF_FAIL, "a frame on no instance succeeded");
    require(!l || !wellFormed || result == FF_SUCCESS, "a well-formed multi-frame call failed");
    require(!(missing || inputBpp < 0 || inputBpp > instanceBpp) || result == FF_FAIL,
            "a record without usable frames was accepted");
}

void setThreadCount(Session*, Reader* r) {
    omp_set_num_threads(1 + nextByte(r) % 3);
}

// The commands by their number, as the input format above lists them.
void (*const kCommands[8])(Session*, Reader*) = {
    instantiate,        deInstantiate,   setParameter,     otherCall,
    processInPlaceCall, processCopyCall, processMultiCall, setThreadCount,
};

LoadedPlugin gPlugin;

}  // namespace

// LeakSanitizer's leak check stops every thread and reads its dynamic TLS;
// with the plug-in libraries' TLS, the stopping thread of this runtime crashes
// now and then ("Tracer caught signal 11", a fault of the sanitizer runtime,
// about one start in six here). Without the interception the check still
// finds those blocks through the threads' own records, and never crashed.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("XOL_FUZZ_PLUGIN");
    std::string error;
    if (!path || !loadPlugin(path, &gPlugin, &error)) {
        std::fprintf(stderr, "plugmain_fuzz: set XOL_FUZZ_PLUGIN to a plug-in library (%s)\n",
                     path ? error.c_str() : "unset");
        std::exit(2);
    }
    omp_set_num_threads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Session s;
    s.plugin = &gPlugin;
    Reader r{data, size, 0};
    callLow(gPlugin, FF_INITIALISE, mixedNumber(0));
    while (r.pos < r.size)
        kCommands[nextByte(&r) % 8](&s, &r);
    for (const LiveInstance& l : s.live)
        require(callLow(gPlugin, FF_DEINSTANTIATE, mixedNumber(0), l.handle) == FF_SUCCESS,
                "a live instance could not be destroyed");
    callLow(gPlugin, FF_DEINITIALISE, mixedNumber(0));
    omp_set_num_threads(1);
    return 0;
}
