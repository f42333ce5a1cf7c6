// A FreeFrame host's side of plugMain: loads a plug-in library with dlopen
// and makes the calls a host makes, frames through all three call paths.
#pragma once

#include <cstdint>
#include <string>

#include "host/ff_records.h"

typedef FFMixed (*PlugMainFunc)(uint32_t functionCode, FFMixed inputValue, FFInstanceID instance);

struct LoadedPlugin {
    void* library = nullptr;
    PlugMainFunc plugMain = nullptr;
    std::string path;
};

// False with a one-line message in *error when the library cannot be opened
// or has no plugMain. A path without a slash names a file, not a library to
// search for.
bool loadPlugin(const std::string& path, LoadedPlugin* plugin, std::string* error);
void unloadPlugin(LoadedPlugin* plugin);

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
uint32_t parameterCount(const LoadedPlugin& plugin);
// A 16-character field of the plug-in (name, display text) as a string.
std::string fixedText(const void* field, size_t size = 16);
std::string parameterName(const LoadedPlugin& plugin, uint32_t index);
// Index of the parameter with this name, or -1.
int parameterIndex(const LoadedPlugin& plugin, const std::string& name);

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
