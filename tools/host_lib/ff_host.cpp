/*
 * Loads a FreeFrame plug-in library with dlopen, resolves its plugMain entry point, and wraps each
 * host call in a helper that packs the argument into an FFMixed and reads back the part of the
 * result that code uses. Frame helpers build the copy or multi-frame records on the stack, so each
 * record lives only for its one call. Callers load first, then instantiate, set parameters,
 * process and deinstantiate through these helpers.
 */
#include "tools/host_lib/ff_host.h"

#include <dlfcn.h>

#include <cstring>

bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error) {
    // dlopen searches the library path for a bare name; a host means the file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NODELETE: the OpenMP runtime keeps global blocks for the life of the
    // process, which would read as leaks once the library were unmapped.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        // dlerror names the file as dlopen saw it; name it as the caller did.
        std::string reason = dlerror();
        // Example: path "warp.so" opens "./warp.so", and a message "./warp.so: cannot open shared
        // object file" becomes "warp.so: cannot load: cannot open shared object file".
        if (reason.rfind(file + ": ", 0) == 0)
            reason = reason.substr(file.size() + 2);
        *error = path + ": cannot load: " + reason;
        return false;
    }
    auto entry = reinterpret_cast<PlugMainFunc>(dlsym(library, "plugMain"));
    if (!entry) {
        *error = path + ": no plugMain, so not a FreeFrame plug-in";
        // On any failure *plugin is left as it was, so the handle is released here rather than
        // kept.
        dlclose(library);
        return false;
    }
    plugin->library = library;
    plugin->plugMain = entry;
    plugin->path = path;
    return true;
}

void unloadPlugin(LoadedPlugin* plugin) {
    if (plugin->library)
        dlclose(plugin->library);
    *plugin = LoadedPlugin{};
}

FFMixed mixedNumber(uint32_t value) {
    FFMixed m;
    // Setting the pointer-sized member first zeroes the bytes the 32-bit value does not cover, so
    // the plug-in never reads leftover stack bytes.
    m.PointerValue = nullptr;
    m.UIntValue = value;
    return m;
}

FFMixed mixedPointer(const void* pointer) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(pointer);
    return m;
}

FFMixed mixedFloat(float value) {
    FFMixed m;
    m.PointerValue = nullptr;
    m.FloatValue = value;
    return m;
}

FFMixed callPlugin(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance) {
    return plugin.plugMain(code, input, instance);
}

uintptr_t callRaw(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance) {
    // The full width matters when the result is a pointer, as with instances and info structs.
    return reinterpret_cast<uintptr_t>(callPlugin(plugin, code, input, instance).PointerValue);
}

uint32_t callLow(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance) {
    return callPlugin(plugin, code, input, instance).UIntValue;
}

FFInstanceID instantiatePlugin(const LoadedPlugin& plugin, uint32_t width, uint32_t height, uint32_t bitDepth,
                               uint32_t orientation) {
    VideoInfoStruct vi{width, height, bitDepth, orientation};
    uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
    // An all-ones result becomes null, so callers test the instance with a plain truth check.
    return r == uintptr_t(-1) ? nullptr : reinterpret_cast<FFInstanceID>(r);
}

bool setParameter(const LoadedPlugin& plugin, FFInstanceID instance, uint32_t index, float value) {
    SetParameterStruct set;
    set.index = index;
    set.value = mixedFloat(value);
    return callLow(plugin, FF_SETPARAMETER, mixedPointer(&set), instance) == FF_SUCCESS;
}

float getParameter(const LoadedPlugin& plugin, FFInstanceID instance, uint32_t index) {
    uint32_t bits = callLow(plugin, FF_GETPARAMETER, mixedNumber(index), instance);
    float value;
    // The plug-in returns the float's bit pattern in the low 32 bits; memcpy reinterprets it
    // without changing it.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint32_t parameterCount(const LoadedPlugin& plugin) {
    uint32_t count = callLow(plugin, FF_GETNUMPARAMETERS, mixedNumber(0));
    // A failed count reads as zero parameters, so parameterIndex then finds nothing and returns
    // -1.
    return count == FF_FAIL ? 0 : count;
}

std::string fixedText(const void* field, size_t size) {
    // A null or all-ones pointer gives an empty string instead of being read.
    if (!field || reinterpret_cast<uintptr_t>(field) == uintptr_t(-1))
        return std::string();
    auto* chars = static_cast<const char*>(field);
    // strnlen stops at size, so a field filling all 16 characters with no terminator still yields
    // 16 characters.
    return std::string(chars, strnlen(chars, size));
}

std::string parameterName(const LoadedPlugin& plugin, uint32_t index) {
    return fixedText(callPlugin(plugin, FF_GETPARAMETERNAME, mixedNumber(index)).PointerValue);
}

int parameterIndex(const LoadedPlugin& plugin, const std::string& name) {
    uint32_t count = parameterCount(plugin);
    for (uint32_t i = 0; i < count; ++i) {
        if (parameterName(plugin, i) == name)
            return int(i);
    }
    return -1;
}

void makeHostFrameRecord(HostFrameRecord* r, const uint8_t* input, uint8_t* output, int width, int height,
                         int bytesPerPixel) {
    *r = HostFrameRecord{};
    r->input = FrameSlot{kFrameSlotHoldsFrame, bytesPerPixel, const_cast<uint8_t*>(input), width, height,
                         nullptr, {0, 0}};
    r->output = FrameSlot{kFrameSlotHoldsFrame, bytesPerPixel, output, width, height, nullptr, {0, 0}};
    r->record.inputCount = 1;
    // The record points at slots inside *r, so r must stay alive and unmoved until the plug-in
    // call returns.
    r->record.inputs[0] = &r->input;
    r->record.outputCount = 1;
    r->record.outputs[0] = &r->output;
}

uint32_t processInPlace(const LoadedPlugin& plugin, FFInstanceID instance, uint8_t* frame) {
    return callLow(plugin, FF_PROCESSFRAME, mixedPointer(frame), instance);
}

uint32_t processCopy(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output) {
    void* inputs[1] = {const_cast<uint8_t*>(input)};
    // One input pointer in a stack array; both it and the struct live only for this call.
    ProcessFrameCopyStruct copy{1, inputs, output};
    return callLow(plugin, FF_PROCESSFRAMECOPY, mixedPointer(&copy), instance);
}

uint32_t processMulti(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output,
                      int width, int height, int bytesPerPixel) {
    HostFrameRecord r;
    makeHostFrameRecord(&r, input, output, width, height, bytesPerPixel);
    return callLow(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&r.record), instance);
}
