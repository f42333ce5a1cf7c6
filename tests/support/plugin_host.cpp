#include "tests/support/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#ifndef XOL_PLUGIN_DIR
#error "XOL_PLUGIN_DIR must name the build's plug-in folder"
#endif

std::string pluginPath(const std::string& name) {
    return std::string(XOL_PLUGIN_DIR) + "/" + name + ".so";
}

bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error) {
    // RTLD_NODELETE: the OpenMP runtime keeps global blocks for the life of the
    // process, which would read as leaks once the library were unmapped.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        *error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<PlugMainFunc>(dlsym(library, "plugMain"));
    if (!entry) {
        *error = path + ": no plugMain";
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

void* pluginSymbol(const LoadedPlugin& plugin, const char* name) {
    return dlsym(plugin.library, name);
}

FFMixed mixedNumber(uint32_t value) {
    FFMixed m;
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
    return reinterpret_cast<uintptr_t>(callPlugin(plugin, code, input, instance).PointerValue);
}

uint32_t callLow(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance) {
    return callPlugin(plugin, code, input, instance).UIntValue;
}

FFInstanceID instantiatePlugin(const LoadedPlugin& plugin, uint32_t width, uint32_t height, uint32_t bitDepth,
                               uint32_t orientation) {
    VideoInfoStruct vi{width, height, bitDepth, orientation};
    uintptr_t r = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&vi));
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
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int parameterIndex(const LoadedPlugin& plugin, const std::string& name) {
    uint32_t count = callLow(plugin, FF_GETNUMPARAMETERS, mixedNumber(0));
    for (uint32_t i = 0; i < count; ++i) {
        auto* field = static_cast<const char*>(callPlugin(plugin, FF_GETPARAMETERNAME, mixedNumber(i)).PointerValue);
        if (std::string(field, strnlen(field, 16)) == name)
            return int(i);
    }
    return -1;
}

void startCapture(ReportCapture* capture) {
    char name[] = "/tmp/xol-reports-XXXXXX";
    capture->captureFd = mkstemp(name);
    capture->file = name;
    std::fflush(stderr);
    capture->savedFd = dup(2);
    dup2(capture->captureFd, 2);
}

std::vector<ErrorReportLine> finishCapture(ReportCapture* capture) {
    std::fflush(stderr);
    dup2(capture->savedFd, 2);
    close(capture->savedFd);
    close(capture->captureFd);
    std::vector<ErrorReportLine> reports;
    std::ifstream in(capture->file);
    std::string line;
    while (std::getline(in, line)) {
        size_t colon = line.find(": ");
        if (colon == std::string::npos)
            continue;
        reports.push_back({line.substr(0, colon), line.substr(colon + 2)});
    }
    std::remove(capture->file.c_str());
    return reports;
}

void makeHostFrameRecord(HostFrameRecord* r, const uint8_t* input, uint8_t* output, int width, int height,
                         int bytesPerPixel) {
    *r = HostFrameRecord{};
    r->input = FrameSlot{kFrameSlotHoldsFrame, bytesPerPixel, const_cast<uint8_t*>(input), width, height,
                         nullptr, {0, 0}};
    r->output = FrameSlot{kFrameSlotHoldsFrame, bytesPerPixel, output, width, height, nullptr, {0, 0}};
    r->record.inputCount = 1;
    r->record.inputs[0] = &r->input;
    r->record.outputCount = 1;
    r->record.outputs[0] = &r->output;
}

uint32_t processInPlace(const LoadedPlugin& plugin, FFInstanceID instance, uint8_t* frame) {
    return callLow(plugin, FF_PROCESSFRAME, mixedPointer(frame), instance);
}

uint32_t processCopy(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output) {
    void* inputs[1] = {const_cast<uint8_t*>(input)};
    ProcessFrameCopyStruct copy{1, inputs, output};
    return callLow(plugin, FF_PROCESSFRAMECOPY, mixedPointer(&copy), instance);
}

uint32_t processMulti(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output,
                      int width, int height, int bytesPerPixel) {
    HostFrameRecord r;
    makeHostFrameRecord(&r, input, output, width, height, bytesPerPixel);
    return callLow(plugin, FF_PROCESSFRAMEMULTI, mixedPointer(&r.record), instance);
}

std::vector<uint8_t> makeTestFrame(int width, int height, int bytesPerPixel, uint32_t seed) {
    std::vector<uint8_t> frame(size_t(width) * height * bytesPerPixel);
    uint32_t state = seed * 2654435761u + 12345u;
    for (auto& byte : frame) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    return frame;
}
