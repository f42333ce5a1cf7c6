/*
 * Drives one FreeFrame plug-in through the host calls. The code loads the library and reads the
 * identity from getInfo, getExtendedInfo and the parameter defaults. It then creates an instance
 * for a frame size and depth, sets parameters and renders frames through one of three process
 * calls. A Session holds the loaded plug-in, its instance and two equal-sized byte buffers, input
 * and output. The order is startSession, then applySettings, then renderFrame once per frame, and
 * endSession last. endSession is needed after a failed start too, because the library can stay
 * loaded. Failures become one-line messages that name the call, its code and the plug-in's answer.
 */
#include "tools/xolfx/plugin_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// The entry at index 1 is copy, which callPathInfo falls back to. The codes are the FF_ function
// codes that the plug-in is called with.
constexpr CallPathInfo kCallPaths[] = {
    {"inplace", CallPath::InPlace, FF_PROCESSFRAME, "processFrame"},
    {"copy", CallPath::Copy, FF_PROCESSFRAMECOPY, "processFrameCopy"},
    {"multi", CallPath::Multi, FF_PROCESSFRAMEMULTI, "processFrameMulti"},
};

// For parameters A and B this gives "A", "B", each in quotes. With no parameters it gives "none".
std::string quotedNames(const PluginIdentity& identity) {
    std::string names;
    for (const ParameterInfo& p : identity.params)
        names += (names.empty() ? "\"" : ", \"") + p.name + "\"";
    return names.empty() ? "none" : names;
}

// The parameter a setting names: an index in decimal, else a name.
int settingIndex(const LoadedPlugin& plugin, const std::string& key) {
    // Up to three digits is taken as an index, so "2" selects parameter 2 when there are more than
    // two parameters, and -1 otherwise. "0007" is four characters long and is looked up as a name
    // instead.
    if (allDigits(key) && key.size() < 4) {
        int index = std::stoi(key);
        return uint32_t(index) < parameterCount(plugin) ? index : -1;
    }
    return parameterIndex(plugin, key);
}

// An instance, or null when the plug-in refuses it.
FFInstanceID instantiate(const LoadedPlugin& plugin, int width, int height, uint32_t bitDepth,
                         uintptr_t* result) {
    VideoInfoStruct videoInfo{uint32_t(width), uint32_t(height), bitDepth, 1};
    *result = callRaw(plugin, FF_INSTANTIATE, mixedPointer(&videoInfo));
    // Both 0 and all ones (FF_FAIL) count as a refusal. The raw answer is kept in *result for the
    // message.
    return *result == 0 || *result == uintptr_t(-1) ? nullptr : reinterpret_cast<FFInstanceID>(*result);
}

// Why an instance was refused, in a user's words. A plug-in says no more than
// FF_FAIL: a refused size that a small frame passes may be a shape the
// plug-in does not take or more memory than it could get, and which one is
// not known here. The call and its answer follow as the detail.
std::string refusal(const LoadedPlugin& plugin, int width, int height, int depthBits, uint32_t bitDepth,
                    uintptr_t result) {
    // Words the refusal. 16 bits gets its own message. For any other size, a 64x64 instance at the
    // same depth is tried. If 64x64 is accepted, that probe instance is destroyed at once and the
    // message suggests another size. For example, 4000x3000 refused but 64x64 accepted points to
    // the size or to memory.
    const std::string name = pluginFileName(plugin.path);
    const std::string detail = std::string(" (instantiate, code 11, answered ") +
                               (result ? "FF_FAIL (-1)" : "a null instance") + ")";
    const std::string refused =
        name + " refused " + std::to_string(width) + "x" + std::to_string(height) + " frames at " +
        std::to_string(depthBits) + " bits";
    if (depthBits == 16)
        return name + " does not support 16-bit frames; use --depth 24 or 32" + detail;
    constexpr int kProbeSide = 64;
    // When the refused size is already 64x64, probing it again would say nothing new.
    if (width != kProbeSide || height != kProbeSide) {
        uintptr_t probeResult;
        if (FFInstanceID probe = instantiate(plugin, kProbeSide, kProbeSide, bitDepth, &probeResult)) {
            callLow(plugin, FF_DEINSTANTIATE, mixedNumber(0), probe);
            return refused + ", though it takes 64x64: a size it does not handle, or more memory than it could get;" +
                   " try another --size" + detail;
        }
    }
    return refused + detail;
}

}  // namespace

// isdigit gets an unsigned char, since a negative char value is undefined for it.
bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

const CallPathInfo* findCallPath(const std::string& nameOrCode) {
    for (const CallPathInfo& info : kCallPaths) {
        // "14" and "copy" both select the copy path, because the code is matched in decimal.
        if (nameOrCode == info.name || nameOrCode == std::to_string(info.code))
            return &info;
    }
    return nullptr;
}

const CallPathInfo& callPathInfo(CallPath path) {
    for (const CallPathInfo& info : kCallPaths) {
        if (info.path == path)
            return info;
    }
    // All three CallPath values are in kCallPaths; the copy entry is returned only when no entry
    // matches.
    return kCallPaths[1];
}

std::string pluginFileName(const std::string& path) {
    // Drops the folder and the last extension: "/x/blur.so" gives "blur".
    return std::filesystem::path(path).stem().string();
}

PluginIdentity readIdentity(const LoadedPlugin& plugin) {
    PluginIdentity identity;
    identity.fileName = pluginFileName(plugin.path);
    // The answer is an address of a structure the plug-in holds. 0 or FF_FAIL leaves the name and
    // id empty and the API version at 0.
    uintptr_t infoAddress = callRaw(plugin, FF_GETINFO, mixedNumber(0));
    if (infoAddress && infoAddress != uintptr_t(-1)) {
        auto* info = reinterpret_cast<const PlugInfoStruct*>(infoAddress);
        // The fixed-size fields are read with their size as the bound.
        identity.name = fixedText(info->pluginName, sizeof info->pluginName);
        identity.uniqueId = fixedText(info->uniqueId, sizeof info->uniqueId);
        identity.apiMajor = info->apiMajorVersion;
        identity.apiMinor = info->apiMinorVersion;
    }
    uintptr_t extendedAddress = callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(0));
    if (extendedAddress && extendedAddress != uintptr_t(-1)) {
        auto* extended = reinterpret_cast<const PlugExtendedInfoStruct*>(extendedAddress);
        identity.versionMajor = extended->pluginMajorVersion;
        identity.versionMinor = extended->pluginMinorVersion;
        identity.description = extended->description ? extended->description : "";
        identity.about = extended->about ? extended->about : "";
    }
    uint32_t count = parameterCount(plugin);
    for (uint32_t i = 0; i < count; ++i) {
        // The default comes back as a float's bits in a 32-bit answer, and memcpy reinterprets
        // them: bits 0x3F000000 give 0.5.
        uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // The display text stays empty until readDisplayTexts asks an instance.
        identity.params.push_back(ParameterInfo{parameterName(plugin, i), value, std::string()});
    }
    return identity;
}

// Needs a live instance; each parameter is asked by index for its display text, which replaces the
// empty one.
void readDisplayTexts(const LoadedPlugin& plugin, FFInstanceID instance, PluginIdentity* identity) {
    for (uint32_t i = 0; i < identity->params.size(); ++i)
        identity->params[i].display =
            fixedText(callPlugin(plugin, FF_GETPARAMETERDISPLAY, mixedNumber(i), instance).PointerValue);
}

// FF_FAIL is tested first so it shows by name. Any other value shows signed and in hex, so 5 gives
// "5 (0x00000005)".
std::string resultText(uint32_t result) {
    if (result == FF_FAIL)
        return "FF_FAIL (-1)";
    char text[48];
    std::snprintf(text, sizeof text, "%d (0x%08X)", int32_t(result), result);
    return text;
}

bool startSession(Session* session, const std::string& path, int width, int height, int depthBits,
                  CallPath callPath, std::string* error) {
    if (!loadPlugin(path, &session->plugin, error))
        return false;
    // The depth code sent to the plug-in: 32 bits gives 2, 24 gives 1, and anything else, such as
    // 16, gives 0.
    const uint32_t bitDepth = depthBits == 32 ? 2 : depthBits == 24 ? 1 : 0;
    uintptr_t result;
    session->instance = instantiate(session->plugin, width, height, bitDepth, &result);
    // The library stays loaded after this and every later failure; the caller's endSession unloads
    // it.
    if (!session->instance) {
        *error = refusal(session->plugin, width, height, depthBits, bitDepth, result);
        return false;
    }
    // The plug-in took 16-bit frames, but xolfx cannot render them. The instance stays until
    // endSession.
    if (depthBits == 16) {
        *error = path + ": the plug-in accepts 16-bit frames, which xolfx does not render";
        return false;
    }
    session->width = width;
    session->height = height;
    session->bytesPerPixel = bytesPerPixelFor(bitDepth);
    session->callPath = callPath;
    // Converting to size_t before multiplying keeps large frames from overflowing int: 3840x2160
    // at 4 bytes is 33,177,600 bytes per buffer.
    const size_t bytes = size_t(width) * height * session->bytesPerPixel;
    try {
        // A failed allocation is caught here so the message can name the frame size.
        session->input.assign(bytes, 0);
        session->output.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory for " + std::to_string(width) + "x" + std::to_string(height) + " frames";
        return false;
    }
    return true;
}

bool applySettings(Session* session, const std::vector<ParameterSetting>& settings, std::string* error) {
    for (const ParameterSetting& setting : settings) {
        // An unknown key gets an error that lists every parameter name, read again from the
        // plug-in.
        int index = settingIndex(session->plugin, setting.key);
        if (index < 0) {
            *error = session->plugin.path + ": no parameter \"" + setting.key + "\"; its parameters are " +
                     quotedNames(readIdentity(session->plugin));
            return false;
        }
        SetParameterStruct set;
        set.index = uint32_t(index);
        // The value goes as a float in the mixed field. Any answer but FF_SUCCESS stops the
        // settings that follow.
        set.value = mixedFloat(setting.value);
        uint32_t result = callLow(session->plugin, FF_SETPARAMETER, mixedPointer(&set), session->instance);
        if (result != FF_SUCCESS) {
            *error = session->plugin.path + ": setParameter (code 8) of \"" + setting.key + "\" answered " +
                     resultText(result);
            return false;
        }
    }
    return true;
}

bool renderFrame(Session* session, int frameNumber, std::string* error) {
    uint32_t result;
    // The in-place path first copies input into output and lets the plug-in change output. Input
    // then stays untouched, which render relies on because it converts a still picture into input
    // only once.
    switch (session->callPath) {
    case CallPath::InPlace:
        session->output = session->input;
        result = processInPlace(session->plugin, session->instance, session->output.data());
        break;
    case CallPath::Copy:
        result = processCopy(session->plugin, session->instance, session->input.data(), session->output.data());
        break;
    // Covers Multi, which also gets the frame size and pixel width.
    default:
        result = processMulti(session->plugin, session->instance, session->input.data(), session->output.data(),
                              session->width, session->height, session->bytesPerPixel);
        break;
    }
    if (result == FF_SUCCESS)
        return true;
    // For example: "blur.so: processFrameCopy (code 14) at frame 7 answered FF_FAIL (-1)".
    const CallPathInfo& info = callPathInfo(session->callPath);
    *error = session->plugin.path + ": " + info.call + " (code " + std::to_string(info.code) + ") at frame " +
             std::to_string(frameNumber) + " answered " + resultText(result);
    return false;
}

// The instance is destroyed before the library is unloaded, since its code lives in that library.
// The reset leaves a clean Session for another startSession.
void endSession(Session* session) {
    if (session->instance)
        callLow(session->plugin, FF_DEINSTANTIATE, mixedNumber(0), session->instance);
    unloadPlugin(&session->plugin);
    *session = Session{};
}
