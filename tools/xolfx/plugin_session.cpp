#include "tools/xolfx/plugin_session.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr CallPathInfo kCallPaths[] = {
    {"inplace", CallPath::InPlace, FF_PROCESSFRAME, "processFrame"},
    {"copy", CallPath::Copy, FF_PROCESSFRAMECOPY, "processFrameCopy"},
    {"multi", CallPath::Multi, FF_PROCESSFRAMEMULTI, "processFrameMulti"},
};

std::string quotedNames(const PluginIdentity& identity) {
    std::string names;
    for (const ParameterInfo& p : identity.params)
        names += (names.empty() ? "\"" : ", \"") + p.name + "\"";
    return names.empty() ? "none" : names;
}

// The parameter a setting names: an index in decimal, else a name.
int settingIndex(const LoadedPlugin& plugin, const std::string& key) {
    if (allDigits(key) && key.size() < 4) {
        int index = std::stoi(key);
        return uint32_t(index) < parameterCount(plugin) ? index : -1;
    }
    return parameterIndex(plugin, key);
}

}  // namespace

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

const CallPathInfo* findCallPath(const std::string& nameOrCode) {
    for (const CallPathInfo& info : kCallPaths) {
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
    return kCallPaths[1];
}

std::string resolvePluginPath(const std::string& nameOrPath, const std::string& pluginDir) {
    std::error_code ignored;
    if (nameOrPath.find('/') != std::string::npos || std::filesystem::exists(nameOrPath, ignored))
        return nameOrPath;
    std::string file = nameOrPath;
    if (file.size() < 3 || file.compare(file.size() - 3, 3, ".so") != 0)
        file += ".so";
    return pluginDir + "/" + file;
}

std::string pluginFileName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

PluginIdentity readIdentity(const LoadedPlugin& plugin) {
    PluginIdentity identity;
    identity.fileName = pluginFileName(plugin.path);
    uintptr_t infoAddress = callRaw(plugin, FF_GETINFO, mixedNumber(0));
    if (infoAddress && infoAddress != uintptr_t(-1)) {
        auto* info = reinterpret_cast<const PlugInfoStruct*>(infoAddress);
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
        uint32_t bits = callLow(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(i));
        float value;
        std::memcpy(&value, &bits, sizeof value);
        identity.params.push_back(ParameterInfo{parameterName(plugin, i), value, std::string()});
    }
    return identity;
}

void readDisplayTexts(const LoadedPlugin& plugin, FFInstanceID instance, PluginIdentity* identity) {
    for (uint32_t i = 0; i < identity->params.size(); ++i)
        identity->params[i].display =
            fixedText(callPlugin(plugin, FF_GETPARAMETERDISPLAY, mixedNumber(i), instance).PointerValue);
}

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
    const uint32_t bitDepth = depthBits == 32 ? 2 : depthBits == 24 ? 1 : 0;
    VideoInfoStruct videoInfo{uint32_t(width), uint32_t(height), bitDepth, 1};
    uintptr_t result = callRaw(session->plugin, FF_INSTANTIATE, mixedPointer(&videoInfo));
    if (result == 0 || result == uintptr_t(-1)) {
        *error = path + ": instantiate (code 11) for " + std::to_string(width) + "x" + std::to_string(height) +
                 " at " + std::to_string(depthBits) + " bits answered " +
                 (result ? "FF_FAIL (-1)" : "a null instance");
        return false;
    }
    session->instance = reinterpret_cast<FFInstanceID>(result);
    if (depthBits == 16) {
        *error = path + ": the plug-in accepts 16-bit frames, which xolfx does not render";
        return false;
    }
    session->width = width;
    session->height = height;
    session->bytesPerPixel = bytesPerPixelFor(bitDepth);
    session->callPath = callPath;
    const size_t bytes = size_t(width) * height * session->bytesPerPixel;
    session->input.assign(bytes, 0);
    session->output.assign(bytes, 0);
    return true;
}

bool applySettings(Session* session, const std::vector<ParameterSetting>& settings, std::string* error) {
    for (const ParameterSetting& setting : settings) {
        int index = settingIndex(session->plugin, setting.key);
        if (index < 0) {
            *error = session->plugin.path + ": no parameter \"" + setting.key + "\"; its parameters are " +
                     quotedNames(readIdentity(session->plugin));
            return false;
        }
        SetParameterStruct set;
        set.index = uint32_t(index);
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
    switch (session->callPath) {
    case CallPath::InPlace:
        session->output = session->input;
        result = processInPlace(session->plugin, session->instance, session->output.data());
        break;
    case CallPath::Copy:
        result = processCopy(session->plugin, session->instance, session->input.data(), session->output.data());
        break;
    default:
        result = processMulti(session->plugin, session->instance, session->input.data(), session->output.data(),
                              session->width, session->height, session->bytesPerPixel);
        break;
    }
    if (result == FF_SUCCESS)
        return true;
    const CallPathInfo& info = callPathInfo(session->callPath);
    *error = session->plugin.path + ": " + info.call + " (code " + std::to_string(info.code) + ") at frame " +
             std::to_string(frameNumber) + " answered " + resultText(result);
    return false;
}

void endSession(Session* session) {
    if (session->instance)
        callLow(session->plugin, FF_DEINSTANTIATE, mixedNumber(0), session->instance);
    unloadPlugin(&session->plugin);
    *session = Session{};
}
