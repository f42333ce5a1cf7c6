// The in-place and copy calls, called through plugMain in this process so
// that allocations can be made to fail: every way they fail, and what each
// leaves in the host's frames.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/host_interface.h"
#include "platform/memory.h"
#include "tests/morph/morph_test_instance.h"
#include "tests/support/plugin_host.h"

namespace {

const char kNotReadyText[] = "pPlugObj->fMultiReady is false, setup for processing hasn't been done.";

intptr_t resultOf(FFMixed r) {
    return reinterpret_cast<intptr_t>(r.PointerValue);
}

template <typename Call>
std::vector<ErrorReportLine> reportsOf(Call call) {
    ReportCapture capture;
    startCapture(&capture);
    call();
    return finishCapture(&capture);
}

// What a failed call leaves in the frame the host gets back.
enum class HostFrame { AsItWas, Cleared };

// How a case spoils the call.
enum class Spoil { Nothing, NotReady, NoMultiRecord, NoInputFrames, NullInputFrame, NullOutputFrame, NullFrame };

struct FailureCase {
    const char* what;
    uint32_t code;
    Spoil spoil;
    bool firstFrame;  // the slots have no buffers yet
    long failAllocationAfter;  // -1: none fails
    intptr_t result;
    HostFrame frame;
    const char* caption;  // null: no report
    const char* text;
};

// A morph instance larger than 4096 pixels on a side, so its frames take the
// quarter-size path, whose enlargement allocates and so can fail.
TEST(AdapterFailures, EachFailureLeavesTheHostFramesAsTheCallPromises) {
    constexpr int kWidth = 4100, kHeight = 8, kBpp = 4;
    const FailureCase cases[] = {
        {"not ready", FF_PROCESSFRAME, Spoil::NotReady, false, -1, -1, HostFrame::AsItWas, "processFrame Error",
         kNotReadyText},
        {"not ready", FF_PROCESSFRAMECOPY, Spoil::NotReady, false, -1, -1, HostFrame::AsItWas,
         "processFrameCopy Error", kNotReadyText},
        {"null frame", FF_PROCESSFRAME, Spoil::NullFrame, false, -1, -1, HostFrame::AsItWas, nullptr, nullptr},
        {"no input frames", FF_PROCESSFRAMECOPY, Spoil::NoInputFrames, false, -1, -1, HostFrame::AsItWas, nullptr,
         nullptr},
        {"null input frame", FF_PROCESSFRAMECOPY, Spoil::NullInputFrame, false, -1, -1, HostFrame::AsItWas, nullptr,
         nullptr},
        {"null output frame", FF_PROCESSFRAMECOPY, Spoil::NullOutputFrame, false, -1, -1, HostFrame::AsItWas,
         nullptr, nullptr},
        // The adapters hand the effect a record of their own with both slots
        // filled, so of the effect's checks only the missing record can refuse.
        {"no multi-frame record", FF_PROCESSFRAME, Spoil::NoMultiRecord, false, -1, -1, HostFrame::AsItWas,
         "Xol_Multi", "Error: fMulti == NULL"},
        {"no multi-frame record", FF_PROCESSFRAMECOPY, Spoil::NoMultiRecord, false, -1, -1, HostFrame::Cleared,
         "Xol_Multi", "Error: fMulti == NULL"},
        {"input slot allocation", FF_PROCESSFRAME, Spoil::Nothing, true, 0, -1, HostFrame::AsItWas, nullptr, nullptr},
        {"output slot allocation", FF_PROCESSFRAME, Spoil::Nothing, true, 1, -1, HostFrame::AsItWas, nullptr,
         nullptr},
        {"input slot allocation", FF_PROCESSFRAMECOPY, Spoil::Nothing, true, 0, -1, HostFrame::AsItWas, nullptr,
         nullptr},
        {"output slot allocation", FF_PROCESSFRAMECOPY, Spoil::Nothing, true, 1, -1, HostFrame::AsItWas, nullptr,
         nullptr},
        {"first enlargement allocation", FF_PROCESSFRAME, Spoil::Nothing, false, 0, -4, HostFrame::AsItWas, nullptr,
         nullptr},
        {"second enlargement allocation", FF_PROCESSFRAME, Spoil::Nothing, false, 1, -4, HostFrame::AsItWas, nullptr,
         nullptr},
        {"first enlargement allocation", FF_PROCESSFRAMECOPY, Spoil::Nothing, false, 0, -4, HostFrame::Cleared,
         nullptr, nullptr},
        {"second enlargement allocation", FF_PROCESSFRAMECOPY, Spoil::Nothing, false, 1, -4, HostFrame::Cleared,
         nullptr, nullptr},
        {"enlargement on the first frame", FF_PROCESSFRAMECOPY, Spoil::Nothing, true, 2, -4, HostFrame::Cleared,
         nullptr, nullptr},
        {"enlargement on the first frame", FF_PROCESSFRAME, Spoil::Nothing, true, 2, -4, HostFrame::AsItWas, nullptr,
         nullptr},
    };
    const std::vector<uint8_t> input = makeTestFrame(kWidth, kHeight, kBpp, 1);
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", " << c.what);
        MorphInstance m(kWidth, kHeight, kBpp);
        ASSERT_NE(m.obj, nullptr);
        ASSERT_TRUE(m.geometry.quarterSizeMode);
        m.set(kFxAmount, 0.6f);
        auto call = [&](const uint8_t* from, uint8_t* to, Spoil spoil) {
            void* inputs[1] = {spoil == Spoil::NullInputFrame ? nullptr : const_cast<uint8_t*>(from)};
            ProcessFrameCopyStruct copy{spoil == Spoil::NoInputFrames ? 0u : 1u, inputs,
                                        spoil == Spoil::NullOutputFrame ? nullptr : to};
            const void* argument = c.code == FF_PROCESSFRAMECOPY ? static_cast<const void*>(&copy)
                                   : spoil == Spoil::NullFrame  ? nullptr
                                                                : to;
            return callShiftedMaps(c.code, mixedPointer(argument), m.head());
        };
        std::vector<uint8_t> scratch = input;
        if (!c.firstFrame) {
            ASSERT_EQ(resultOf(call(input.data(), scratch.data(), Spoil::Nothing)), 0);
        }

        // In place the host's frame is the input picture; a copy's output
        // holds bytes of its own.
        std::vector<uint8_t> source = input;
        std::vector<uint8_t> host = c.code == FF_PROCESSFRAME ? input : std::vector<uint8_t>(input.size(), 0x5A);
        const std::vector<uint8_t> hostBefore = host;
        MultiFrameData* const multi = m.obj->head.fMulti;
        if (c.spoil == Spoil::NotReady)
            m.obj->head.fMultiReady = 0;
        if (c.spoil == Spoil::NoMultiRecord)
            m.obj->head.fMulti = nullptr;
        intptr_t r = 0;
        setAllocationFailureAfter(c.failAllocationAfter);
        const auto reports = reportsOf([&] { r = resultOf(call(source.data(), host.data(), c.spoil)); });
        setAllocationFailureAfter(-1);
        m.obj->head.fMultiReady = 1;
        m.obj->head.fMulti = multi;

        EXPECT_EQ(r, c.result);
        if (c.caption) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].caption, c.caption);
            EXPECT_EQ(reports[0].text, c.text);
        } else {
            EXPECT_TRUE(reports.empty());
        }
        EXPECT_TRUE(source == input);
        if (c.frame == HostFrame::AsItWas) {
            EXPECT_TRUE(host == hostBefore);
        } else {
            EXPECT_TRUE(host == std::vector<uint8_t>(input.size(), 0));
        }

        // The instance goes on.
        MorphInstance fresh(kWidth, kHeight, kBpp);
        fresh.set(kFxAmount, 0.6f);
        std::vector<uint8_t> expected(input.size()), got(input.size());
        for (MorphInstance* i : {&m, &fresh}) {
            std::vector<uint8_t>& to = i == &m ? got : expected;
            void* inputs[1] = {const_cast<uint8_t*>(input.data())};
            ProcessFrameCopyStruct copy{1, inputs, to.data()};
            ASSERT_EQ(resultOf(callShiftedMaps(FF_PROCESSFRAMECOPY, mixedPointer(&copy),
                                                i->head())),
                      0);
        }
        // A frame whose slots could not be filled never reached the effect.
        if (c.firstFrame && c.result == -1) {
            EXPECT_TRUE(got == expected);
        }
    }
}

}  // namespace
