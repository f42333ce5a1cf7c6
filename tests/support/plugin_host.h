// A small FreeFrame host for tests: loads a plug-in library with dlopen,
// calls plugMain, and captures the error reports the plug-in writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ff_records.h"

typedef FFMixed (*PlugMainFunc)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instance);

struct LoadedPlugin {
    void* library = nullptr;
    PlugMainFunc plugMain = nullptr;
    std::string path;
};

// Path of build/plugins/<name>.so in this build tree.
std::string pluginPath(const std::string& name);

// False with a message in *error when the library or its plugMain is missing.
bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error);
void unloadPlugin(LoadedPlugin* plugin);

// Looks up another exported symbol (the test plug-in's hooks); null if absent.
void* pluginSymbol(const LoadedPlugin& plugin, const char* name);

FFMixed mixedNumber(uint32_t value);
FFMixed mixedPointer(const void* pointer);
FFMixed mixedFloat(float value);

FFMixed callPlugin(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance = nullptr);
// The call's result as the full pointer-sized value, and its low 32 bits.
uintptr_t callRaw(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance = nullptr);
uint32_t callLow(const LoadedPlugin& plugin, uint32_t code, FFMixed input, FFInstanceID instance = nullptr);

// Creates an instance; null when the plug-in answers FF_FAIL.
FFInstanceID instantiatePlugin(const LoadedPlugin& plugin, uint32_t width, uint32_t height, uint32_t bitDepth,
                               uint32_t orientation = 1);
bool setParameter(const LoadedPlugin& plugin, FFInstanceID instance, uint32_t index, float value);
float getParameter(const LoadedPlugin& plugin, FFInstanceID instance, uint32_t index);
// Index of the parameter with this name, or -1.
int parameterIndex(const LoadedPlugin& plugin, const std::string& name);

// One error report, as the plug-in wrote it to standard error.
struct ErrorReportLine {
    std::string caption;
    std::string text;
};

// Captures standard error from construction to finish(); the lines of the
// form "<caption>: <text>" come back as reports.
struct ReportCapture {
    int savedFd = -1;
    int captureFd = -1;
    std::string file;
};
void startCapture(ReportCapture* capture);
std::vector<ErrorReportLine> finishCapture(ReportCapture* capture);

// A host-owned multi-frame record for function code 16, with one input and
// one output slot pointing at the caller's pixel buffers.
struct HostFrameRecord {
    FrameSlot input{};
    FrameSlot output{};
    MultiFrameData record{};
};
void makeHostFrameRecord(HostFrameRecord* r, const uint8_t* input, uint8_t* output, int width, int height,
                         int bytesPerPixel);

// Frames through the three call paths; each returns the 32-bit result.
uint32_t processInPlace(const LoadedPlugin& plugin, FFInstanceID instance, uint8_t* frame);
uint32_t processCopy(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output);
uint32_t processMulti(const LoadedPlugin& plugin, FFInstanceID instance, const uint8_t* input, uint8_t* output,
                      int width, int height, int bytesPerPixel);

// A deterministic test picture with varied bytes in every channel.
std::vector<uint8_t> makeTestFrame(int width, int height, int bytesPerPixel, uint32_t seed = 1);
