// One plug-in as xolfx drives it: its identity and parameters, and an
// instance that renders frames through one of the three call paths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host_lib/ff_host.h"

enum class CallPath { InPlace, Copy, Multi };

struct CallPathInfo {
    const char* name;
    CallPath path;
    uint32_t code;
    const char* call;  // the plug-in's function behind the code
};

// By name ("inplace", "copy", "multi") or function code ("3", "14", "16"); null if neither.
const CallPathInfo* findCallPath(const std::string& nameOrCode);
const CallPathInfo& callPathInfo(CallPath path);

// True for a non-empty run of decimal digits.
bool allDigits(const std::string& text);

struct ParameterSetting {
    std::string key;  // a parameter name, or its index in decimal
    float value = 0.0f;
};

struct ParameterInfo {
    std::string name;
    float defaultValue = 0.0f;
    std::string display;  // empty when no instance could be made
};

struct PluginIdentity {
    std::string fileName;  // the library's file name without ".so"
    std::string name;
    std::string uniqueId;
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    uint32_t versionMajor = 0;
    uint32_t versionMinor = 0;
    std::string description;
    std::string about;
    std::vector<ParameterInfo> params;
};

std::string pluginFileName(const std::string& path);

PluginIdentity readIdentity(const LoadedPlugin& plugin);
// The display texts, which only an instance answers.
void readDisplayTexts(const LoadedPlugin& plugin, FFInstanceID instance, PluginIdentity* identity);

// "FF_FAIL (-1)" or the number in decimal and hex.
std::string resultText(uint32_t result);

struct Session {
    LoadedPlugin plugin;
    FFInstanceID instance = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    CallPath callPath = CallPath::Copy;
    std::vector<uint8_t> input;   // the host's frames, tightly packed
    std::vector<uint8_t> output;
};

// Loads the plug-in and creates an instance; false with a one-line message
// naming the file and the failing call.
bool startSession(Session* session, const std::string& path, int width, int height, int depthBits,
                  CallPath callPath, std::string* error);
bool applySettings(Session* session, const std::vector<ParameterSetting>& settings, std::string* error);
// Renders session->input into session->output; frameNumber names the frame in errors.
bool renderFrame(Session* session, int frameNumber, std::string* error);
void endSession(Session* session);
