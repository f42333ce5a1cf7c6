// plugMain's answers to the information and parameter calls, and its refusal
// of unknown codes, missing instances and parameter indexes out of range.
#include <barrier>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "tests/host/invert_plugin.h"

namespace {

using PlugMain = InvertPluginTest;

// The display field code 7 must leave: the text, a zero byte, spaces after it.
std::string displayField(const std::string& text) {
    std::string field = text.substr(0, 15);
    field += '\0';
    field.resize(16, ' ');
    return field;
}

TEST_F(PlugMain, InfoRecordsStayAtOneAddressAndHoldTheDeclarations) {
    const uintptr_t info = callRaw(plugin, FF_GETINFO, mixedNumber(0));
    const uintptr_t extended = callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(0));
    ASSERT_NE(info, 0u);
    ASSERT_NE(extended, 0u);
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(callRaw(plugin, FF_GETINFO, mixedNumber(7), instance), info);
    EXPECT_EQ(callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(7), instance), extended);

    const auto* pi = reinterpret_cast<const PlugInfoStruct*>(info);
    EXPECT_EQ(pi->apiMajorVersion, 1u);
    EXPECT_EQ(pi->apiMinorVersion, 0u);
    EXPECT_EQ(pi->pluginType, 0u);
    // The identifier has no terminator: the name follows it directly.
    const auto* bytes = reinterpret_cast<const char*>(pi);
    EXPECT_EQ(std::string(bytes + 8, 5), "qxTIX");
    EXPECT_EQ(std::string(pi->pluginName, 16), std::string("XolTestInvert\0\0\0", 16));

    const auto* ext = reinterpret_cast<const PlugExtendedInfoStruct*>(extended);
    EXPECT_EQ(ext->pluginMajorVersion, 3u);
    EXPECT_EQ(ext->pluginMinorVersion, 900u);
    EXPECT_STREQ(ext->description, "Inverts the picture (test plug-in)");
    EXPECT_EQ(std::string(ext->about).rfind("XolTestInvert - Version 3.x - ", 0), 0u) << ext->about;
    EXPECT_EQ(ext->extendedDataSize, 0u);
    EXPECT_EQ(ext->extendedDataBlock, nullptr);
}

// A host may write into the records it is given: the library keeps running,
// and the next call answers the same records, filled again.
TEST_F(PlugMain, InfoRecordsAreWritableAndRefilledOnEveryCall) {
    auto* info = reinterpret_cast<PlugInfoStruct*>(callRaw(plugin, FF_GETINFO, mixedNumber(0)));
    auto* extended = reinterpret_cast<PlugExtendedInfoStruct*>(callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(extended, nullptr);
    const PlugInfoStruct infoBefore = *info;
    const PlugExtendedInfoStruct extendedBefore = *extended;
    std::memset(info, 0xA5, sizeof *info);
    std::memset(extended, 0x5A, sizeof *extended);
    EXPECT_EQ(callRaw(plugin, FF_GETINFO, mixedNumber(0)), reinterpret_cast<uintptr_t>(info));
    EXPECT_EQ(callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(0)), reinterpret_cast<uintptr_t>(extended));
    EXPECT_EQ(std::memcmp(info, &infoBefore, sizeof infoBefore), 0);
    EXPECT_EQ(std::memcmp(extended, &extendedBefore, sizeof extendedBefore), 0);
    EXPECT_STREQ(extended->description, "Inverts the picture (test plug-in)");
}

// The two records, as the calling thread was given them.
struct InfoRecordAddresses {
    uintptr_t info, extended;
};

InfoRecordAddresses askForInfoRecords(const LoadedPlugin& plugin) {
    return {callRaw(plugin, FF_GETINFO, mixedNumber(0)), callRaw(plugin, FF_GETEXTENDEDINFO, mixedNumber(0))};
}

InfoRecordAddresses askOnAThreadOfItsOwn(const LoadedPlugin& plugin) {
    InfoRecordAddresses asked{};
    std::thread([&] { asked = askForInfoRecords(plugin); }).join();
    return asked;
}

// Read as a host reads them: the sanitizer sees a plain copy, where it lets
// a short memcmp through.
bool holdTheDeclarations(const InfoRecordAddresses& at, const PlugInfoStruct& info,
                         const PlugExtendedInfoStruct& extended) {
    const PlugInfoStruct infoNow = *reinterpret_cast<const PlugInfoStruct*>(at.info);
    const PlugExtendedInfoStruct extendedNow = *reinterpret_cast<const PlugExtendedInfoStruct*>(at.extended);
    return std::memcmp(&infoNow, &info, sizeof info) == 0 && std::memcmp(&extendedNow, &extended, sizeof extended) == 0;
}

// A host may keep the records it was given on a thread that has since ended,
// such as a loader's: they are the library's, not the thread's. A host's
// write is undone by the next call, whichever thread makes it.
TEST_F(PlugMain, InfoRecordsOfAnEndedThreadStayTheLibrarysOwn) {
    const InfoRecordAddresses here = askForInfoRecords(plugin);
    const PlugInfoStruct declaredInfo = *reinterpret_cast<const PlugInfoStruct*>(here.info);
    const PlugExtendedInfoStruct declaredExtended = *reinterpret_cast<const PlugExtendedInfoStruct*>(here.extended);
    ASSERT_EQ(declaredExtended.pluginMajorVersion, 3u);

    const InfoRecordAddresses loader = askOnAThreadOfItsOwn(plugin);
    std::thread([] {}).join();  // a later thread, which may get the ended one's memory
    EXPECT_TRUE(holdTheDeclarations(loader, declaredInfo, declaredExtended));
    EXPECT_EQ(loader.info, here.info);
    EXPECT_EQ(loader.extended, here.extended);

    std::memset(reinterpret_cast<void*>(here.info), 0xA5, sizeof(PlugInfoStruct));
    std::memset(reinterpret_cast<void*>(here.extended), 0x5A, sizeof(PlugExtendedInfoStruct));
    const InfoRecordAddresses later = askOnAThreadOfItsOwn(plugin);
    EXPECT_EQ(later.info, here.info);
    EXPECT_EQ(later.extended, here.extended);
    EXPECT_TRUE(holdTheDeclarations(here, declaredInfo, declaredExtended));
}

// Host threads asking at the same time all get the one record of each kind,
// holding the declarations every time they look.
TEST_F(PlugMain, InfoRecordsOfHostThreadsAskingAtOnceAreOneOfEachKind) {
    const InfoRecordAddresses here = askForInfoRecords(plugin);
    const PlugInfoStruct declaredInfo = *reinterpret_cast<const PlugInfoStruct*>(here.info);
    const PlugExtendedInfoStruct declaredExtended = *reinterpret_cast<const PlugExtendedInfoStruct*>(here.extended);
    constexpr int kThreads = 4, kRounds = 500;
    struct Seen {
        int otherAddress = 0, otherBytes = 0;
    } seen[kThreads];
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const InfoRecordAddresses asked = askForInfoRecords(plugin);
                seen[t].otherAddress += asked.info != here.info || asked.extended != here.extended;
                seen[t].otherBytes += !holdTheDeclarations(asked, declaredInfo, declaredExtended);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t].otherAddress, 0) << "thread " << t;
        EXPECT_EQ(seen[t].otherBytes, 0) << "thread " << t;
    }
}

// Counts, table values and float bits fill the low 32 bits; the rest is zero.
TEST_F(PlugMain, NumberAnswersWithAndWithoutAnInstance) {
    struct Case {
        uint32_t code;
        uint32_t input;
        uint32_t expected;
    };
    const Case cases[] = {
        {FF_INITIALISE, 0, FF_SUCCESS},
        {FF_DEINITIALISE, 0, FF_SUCCESS},
        {FF_GETNUMPARAMETERS, 0, kParamCount},
        {FF_GETPARAMETERTYPE, 0, 10},
        {FF_GETPARAMETERTYPE, 2, 10},
        {FF_GETPARAMETERTYPE, kParamCount, 10},
        {FF_GETPARAMETERTYPE, 0xFFFFFFFFu, 10},
        {FF_GETPARAMETERDEFAULT, kFailFrame, 0},
        {FF_GETPARAMETERDEFAULT, kFxAmount, 0x3F800000u},
        {FF_GETPARAMETERDEFAULT, kLevel, 0x3F000000u},
    };
    FFInstanceID instance = create(4, 2, 1);
    ASSERT_NE(instance, nullptr);
    for (FFInstanceID handle : {FFInstanceID(nullptr), instance})
        for (const Case& c : cases)
            EXPECT_EQ(callRaw(plugin, c.code, mixedNumber(c.input), handle), uintptr_t(c.expected))
                << "code " << c.code << " input " << c.input << (handle ? " with" : " without") << " instance";
}

TEST_F(PlugMain, CapabilityTableAnswersEveryIndex) {
    const uint32_t table[22] = {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 3, 1, 2, 65535, 65535, 65535, 65535};
    for (uint32_t i = 0; i < 22; ++i)
        EXPECT_EQ(callRaw(plugin, FF_GETPLUGINCAPS, mixedNumber(i)), uintptr_t(table[i])) << "index " << i;
    for (uint32_t i : {22u, 23u, 1000u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(callRaw(plugin, FF_GETPLUGINCAPS, mixedNumber(i)), 0u) << "index " << i;
}

TEST_F(PlugMain, ParameterNamesAreZeroPaddedFields) {
    const char* names[kParamCount] = {"Fail Frame", "FX Amount", "Level"};
    for (uint32_t i = 0; i < kParamCount; ++i) {
        auto* field = static_cast<const char*>(callPlugin(plugin, FF_GETPARAMETERNAME, mixedNumber(i)).PointerValue);
        ASSERT_NE(field, nullptr);
        std::string expected(names[i]);
        expected.resize(16, '\0');
        EXPECT_EQ(std::string(field, 16), expected) << "parameter " << i;
    }
}

TEST_F(PlugMain, UnknownCodesFail) {
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(instance),
                                      reinterpret_cast<uint8_t*>(instance) + sizeof(PlugObj));
    auto reports = reportsOf([&] {
        for (FFInstanceID handle : {FFInstanceID(nullptr), instance})
            for (uint32_t code : {17u, 18u, 255u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
                EXPECT_EQ(callRaw(plugin, code, mixedNumber(0), handle), kFailAllBits)
                    << "code " << code << (handle ? " with" : " without") << " instance";
    });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(std::memcmp(before.data(), instance, before.size()), 0);
}

// Every call that names an instance refuses a handle that is no live
// instance of this library without a report and without touching what its
// input value points at: null, a destroyed instance (so destroying twice
// fails the second time), a byte copy of a live record, and an address
// inside a live record.
TEST_F(PlugMain, HandlesThatAreNoLiveInstanceAreRefusedSilently) {
    std::vector<uint8_t> frame = makeTestFrame(4, 2, 4);
    std::vector<uint8_t> output(frame.size(), 0x5A);
    const std::vector<uint8_t> frameBefore = frame, outputBefore = output;
    void* inputs[1] = {frame.data()};
    ProcessFrameCopyStruct copy{1, inputs, output.data()};
    SetParameterStruct set{kLevel, mixedFloat(0.25f)};
    HostFrameRecord host;
    makeHostFrameRecord(&host, frame.data(), output.data(), 4, 2, 4);
    const struct {
        uint32_t code;
        FFMixed input;
    } cases[] = {
        {FF_PROCESSFRAME, mixedPointer(frame.data())},
        {FF_GETPARAMETERDISPLAY, mixedNumber(kLevel)},
        {FF_SETPARAMETER, mixedPointer(&set)},
        {FF_GETPARAMETER, mixedNumber(kLevel)},
        {FF_DEINSTANTIATE, mixedNumber(0)},
        {FF_PROCESSFRAMECOPY, mixedPointer(&copy)},
        {FF_PROCESSFRAMEMULTI, mixedPointer(&host.record)},
    };
    FFInstanceID live = create(4, 2, 2);
    FFInstanceID destroyed = create(4, 2, 2);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(destroyed, nullptr);
    destroy(destroyed);
    // The test plug-in's record: the head and its two block pointers.
    std::vector<uint8_t> lookalike(static_cast<uint8_t*>(live),
                                   static_cast<uint8_t*>(live) + sizeof(PlugObj) + 2 * sizeof(void*));
    const std::vector<uint8_t> liveBefore = lookalike;
    const FFInstanceID handles[] = {nullptr, destroyed, lookalike.data(), static_cast<uint8_t*>(live) + 8};
    auto reports = reportsOf([&] {
        for (size_t h = 0; h < std::size(handles); ++h)
            for (const auto& c : cases)
                EXPECT_EQ(callRaw(plugin, c.code, c.input, handles[h]), kFailAllBits)
                    << "code " << c.code << ", handle " << h;
    });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(frame, frameBefore);
    EXPECT_EQ(output, outputBefore);
    EXPECT_EQ(std::memcmp(live, liveBefore.data(), liveBefore.size()), 0);
    EXPECT_EQ(processMulti(plugin, live, frame.data(), output.data(), 4, 2, 4), FF_SUCCESS);
}

// An index at or above the count reads and writes nothing, in the static
// table or in the instance (whose record has room for 16 parameters).
TEST_F(PlugMain, ParameterIndexOutOfRangeFails) {
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    const std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(instance),
                                      reinterpret_cast<uint8_t*>(instance) + sizeof(PlugObj));
    for (uint32_t index : {kParamCount, kParamCount + 1, uint32_t(kMaxParams), 0x80000000u, 0xFFFFFFFFu}) {
        SetParameterStruct set{index, mixedFloat(0.75f)};
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETERNAME, mixedNumber(index)), kFailAllBits) << index;
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETERDEFAULT, mixedNumber(index)), kFailAllBits) << index;
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETERDISPLAY, mixedNumber(index), instance), kFailAllBits) << index;
        EXPECT_EQ(callRaw(plugin, FF_SETPARAMETER, mixedPointer(&set), instance), kFailAllBits) << index;
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETER, mixedNumber(index), instance), kFailAllBits) << index;
        EXPECT_EQ(callRaw(plugin, FF_GETPARAMETERTYPE, mixedNumber(index), instance), 10u) << index;
    }
    EXPECT_EQ(std::memcmp(before.data(), instance, before.size()), 0);
}

TEST_F(PlugMain, SetParameterWithoutARecordFails) {
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(callRaw(plugin, FF_SETPARAMETER, mixedPointer(nullptr), instance), kFailAllBits);
    EXPECT_EQ(parameterBits(instance, kLevel), uintptr_t(0x3F000000u));
}

// Code 8 stores the value's bits as given, a signalling NaN included; the
// next frame call, by any path, clamps it. The values go in and out as bits,
// since a float passed by value on 32-bit x86 may be quieted on the way.
TEST_F(PlugMain, ParametersStayUnclampedUntilTheNextFrame) {
    struct Case {
        uint32_t bits;
        uint32_t afterFrame;
    };
    const Case cases[] = {
        {bitsOf(2.5f), 0x3F800000u}, {bitsOf(1.7f), 0x3F800000u}, {bitsOf(-0.3f), 0},
        {0x7FC00000u, 0},            {0xFFC00000u, 0},             {0x7FA00001u, 0},  // quiet, negative, signalling NaN
        {bitsOf(0.25f), bitsOf(0.25f)}, {bitsOf(1.0f), 0x3F800000u}, {0x7F800000u, 0x3F800000u},
    };
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    std::vector<uint8_t> frame = makeTestFrame(4, 2, 4), output(frame.size());
    const uint32_t paths[] = {FF_PROCESSFRAME, FF_PROCESSFRAMECOPY, FF_PROCESSFRAMEMULTI};
    for (uint32_t path : paths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "path " << path << " value bits " << std::hex << c.bits);
            SetParameterStruct set;
            set.index = kLevel;
            set.value = mixedNumber(c.bits);
            ASSERT_EQ(callRaw(plugin, FF_SETPARAMETER, mixedPointer(&set), instance), uintptr_t(FF_SUCCESS));
            EXPECT_EQ(parameterBits(instance, kLevel), uintptr_t(c.bits));
            uint32_t r = path == FF_PROCESSFRAME       ? processInPlace(plugin, instance, frame.data())
                         : path == FF_PROCESSFRAMECOPY ? processCopy(plugin, instance, frame.data(), output.data())
                                                       : processMulti(plugin, instance, frame.data(), output.data(), 4, 2, 4);
            EXPECT_EQ(r, FF_SUCCESS);
            EXPECT_EQ(parameterBits(instance, kLevel), uintptr_t(c.afterFrame));
        }
    }
}

TEST_F(PlugMain, ParameterDisplayShowsPercentFInTheField) {
    struct Case {
        float value;
        std::string field;
    };
    const Case cases[] = {
        {0.5f, std::string("0.500000\0       ", 16)},
        {1.0f, std::string("1.000000\0       ", 16)},
        {-0.25f, std::string("-0.250000\0      ", 16)},
        {0.0f, std::string("0.000000\0       ", 16)},
        {1e9f, std::string("1000000000.0000\0", 16)},
    };
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    PlugObj* obj = record(instance);
    for (const Case& c : cases) {
        ASSERT_TRUE(setParameter(plugin, instance, kFxAmount, c.value));
        // The field is followed by the next parameter: a long text must stop at the field's end.
        const ParamSlot next = obj->params[kLevel];
        EXPECT_EQ(display(instance, kFxAmount), c.field) << c.value;
        EXPECT_EQ(std::memcmp(&next, &obj->params[kLevel], sizeof next), 0) << c.value;
    }
}

// The text matches the C library's "%f" (in the "C" locale) for values
// whose digits need rounding, signs of zero and values past the field.
TEST_F(PlugMain, ParameterDisplayMatchesTheCLibrary) {
    const float values[] = {0.1f, 1.0f / 3.0f, 2.0f / 3.0f, 0.0000005f, 0.0000015f, -0.0f, -1e-7f,
                            123456.789f, -98765.4321f, 3.4e38f, -3.4e38f, 0.999999f, 0.9999995f};
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    for (float v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%f", double(v));
        ASSERT_TRUE(setParameter(plugin, instance, kLevel, v));
        EXPECT_EQ(display(instance, kLevel), displayField(text)) << text;
    }
}

// Hosts often switch to the user's locale; the display keeps its point.
TEST_F(PlugMain, ParameterDisplayIgnoresADecimalCommaLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8",
                                "nl_NL.UTF-8", "es_ES.UTF-8", "it_IT.UTF-8", "ru_RU.UTF-8", "pt_BR.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point[0] == ',') {
            chosen = name;
            break;
        }
    }
    if (!chosen) {
        std::setlocale(LC_ALL, previous.c_str());
        GTEST_SKIP() << "no decimal-comma locale is installed";
    }
    FFInstanceID instance = create(4, 2, 2);
    ASSERT_NE(instance, nullptr);
    ASSERT_TRUE(setParameter(plugin, instance, kLevel, -0.25f));
    const std::string field = display(instance, kLevel);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(field, std::string("-0.250000\0      ", 16)) << chosen;
}

}  // namespace
