// plugMain: answers the information and parameter calls from the plug-in's
// declarations and forwards instance and frame calls.
#include <atomic>
#include <charconv>
#include <cstring>

#include "host/host_interface.h"

static const uint32_t kCapsTable[22] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1,
                                        1, 0, 0, 0, 3, 1, 2, 65535, 65535, 65535, 65535};
static const uint32_t kParameterTypeStandard = 10;

static FFMixed number(uint32_t value) {
    FFMixed r;
    r.PointerValue = nullptr;
    r.UIntValue = value;
    return r;
}

// A frame call's 32-bit result; negative codes keep every high bit set.
static FFMixed status(uint32_t value) {
    FFMixed r;
    r.PointerValue = reinterpret_cast<void*>(static_cast<intptr_t>(static_cast<int32_t>(value)));
    return r;
}

static FFMixed address(const void* p) {
    FFMixed r;
    r.PointerValue = const_cast<void*>(p);
    return r;
}

// A float's bits, read as an integer: a float passed by value may go
// through the x87 unit on 32-bit x86, which quiets a signalling NaN.
static FFMixed floatBits(const float* value) {
    uint32_t bits;
    std::memcpy(&bits, value, sizeof bits);
    return number(bits);
}

// "%f" of the value, cut to the 16-byte field, independent of the locale.
static char* formatDisplay(ParamSlot* slot) {
    std::memset(slot->displayText, ' ', sizeof slot->displayText);
    char text[400];
    auto [end, ec] = std::to_chars(text, text + sizeof text, double(slot->value), std::chars_format::fixed, 6);
    size_t length = ec == std::errc() ? size_t(end - text) : 0;
    if (length > sizeof slot->displayText - 1)
        length = sizeof slot->displayText - 1;
    std::memcpy(slot->displayText, text, length);
    slot->displayText[length] = '\0';
    return slot->displayText;
}

// Brings a record that a host may have written into back to the declared
// bytes. Only the bytes that differ are stored: the record starts out filled,
// so host threads that only read it never store into it and cannot race. The
// accesses are atomic, so two threads refilling at once do not race either.
static void refillRecord(void* record, const void* declared, size_t size) {
    auto* bytes = static_cast<unsigned char*>(record);
    const auto* want = static_cast<const unsigned char*>(declared);
    for (size_t i = 0; i < size; ++i) {
        std::atomic_ref<unsigned char> byte(bytes[i]);
        if (byte.load(std::memory_order_relaxed) != want[i])
            byte.store(want[i], std::memory_order_relaxed);
    }
}

FFMixed dispatchPlugMain(const PluginDecl* decl, PluginInfoRecords* records, uint32_t functionCode, FFMixed inputValue,
                         FFInstanceID instance) {
    auto* obj = static_cast<PlugObj*>(instance);
    const uint32_t index = inputValue.UIntValue;
    const bool indexValid = index < decl->numParams;
    switch (functionCode) {
    case FF_GETINFO:
        refillRecord(&records->info, &decl->info, sizeof decl->info);
        return address(&records->info);
    case FF_INITIALISE:
    case FF_DEINITIALISE:
        return number(FF_SUCCESS);
    case FF_GETNUMPARAMETERS:
        return number(decl->numParams);
    case FF_GETPARAMETERNAME:
        return indexValid ? address(decl->paramDefs[index].name) : status(FF_FAIL);
    case FF_GETPARAMETERDEFAULT:
        return indexValid ? floatBits(&decl->paramDefs[index].defaultValue) : status(FF_FAIL);
    case FF_GETPLUGINCAPS:
        return number(index < 22 ? kCapsTable[index] : 0);
    case FF_INSTANTIATE: {
        PlugObj* created = initPlugObj(decl, static_cast<const VideoInfoStruct*>(inputValue.PointerValue));
        return created ? address(created) : status(FF_FAIL);
    }
    case FF_GETEXTENDEDINFO:
        refillRecord(&records->extendedInfo, &decl->extendedInfo, sizeof decl->extendedInfo);
        return address(&records->extendedInfo);
    case FF_GETPARAMETERTYPE:
        return number(kParameterTypeStandard);
    default:
        break;
    }

    // Every remaining call names an instance: one this library made and has
    // not destroyed, else nothing behind the handle is read.
    if (!isLiveInstance(decl, obj))
        return status(FF_FAIL);
    switch (functionCode) {
    case FF_PROCESSFRAME:
        return inputValue.PointerValue ? status(processFrame(obj, inputValue.PointerValue)) : status(FF_FAIL);
    case FF_GETPARAMETERDISPLAY:
        return indexValid ? address(formatDisplay(&obj->params[index])) : status(FF_FAIL);
    case FF_SETPARAMETER: {
        const auto* set = static_cast<const SetParameterStruct*>(inputValue.PointerValue);
        if (!set || set->index >= decl->numParams)
            return status(FF_FAIL);
        // Copied as an integer, so the value's bits arrive unchanged.
        const uint32_t bits = set->value.UIntValue;
        std::memcpy(&obj->params[set->index].value, &bits, sizeof bits);
        return number(FF_SUCCESS);
    }
    case FF_GETPARAMETER:
        return indexValid ? floatBits(&obj->params[index].value) : status(FF_FAIL);
    case FF_DEINSTANTIATE:
        return status(deInstantiate(obj));
    case FF_PROCESSFRAMECOPY: {
        const auto* copy = static_cast<const ProcessFrameCopyStruct*>(inputValue.PointerValue);
        return copy ? status(processFrameCopy(obj, copy)) : status(FF_FAIL);
    }
    case FF_PROCESSFRAMEMULTI:
        return status(decl->processFrameMulti(obj, static_cast<MultiFrameData*>(inputValue.PointerValue)));
    default:
        return status(FF_FAIL);
    }
}
