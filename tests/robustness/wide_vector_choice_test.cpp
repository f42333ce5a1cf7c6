// The load-time choice of vector width against the processor's own answer,
// read here from CPUID and XGETBV apart from the compiler's builtins, and
// the selectors of the wide forms against that choice. Run natively and on
// an emulated processor without AVX2 (scripts/test_without_avx2.sh), where
// the choice must fall to the baseline forms.
#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "morph/swirl_maps.h"
#include "platform/wide_vectors.h"
#include "spheres/spheres_bands.h"

namespace {

// AVX2 runs where the processor has it and the system saves the YMM
// registers across a switch of threads (the OSXSAVE bit, then bits 1 and 2
// of XCR0).
bool processorAndSystemRunAvx2() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    unsigned xcr0Low, xcr0High;
    __asm__ volatile("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
    if ((xcr0Low & 6u) != 6u)
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
}

// Restores the load-time choice when a test ends.
struct ChoiceGuard {
    const bool saved = wideVectorsChosen();
    ~ChoiceGuard() { setWideVectorsForTesting(saved); }
};

// Each selector's form at load, under the baseline choice and under the wide
// one, beside the two forms it should hand out.
struct SelectorForms {
    const char* name;
    void* atLoad;
    void* baseline;
    void* wide;
    void* baselineForm;
    void* wideForm;
};

template <typename Fn>
SelectorForms formsOf(const char* name, Fn (*select)(), Fn baselineForm, Fn wideForm) {
    ChoiceGuard guard;
    SelectorForms forms{name, reinterpret_cast<void*>(select()), nullptr, nullptr,
                        reinterpret_cast<void*>(baselineForm), reinterpret_cast<void*>(wideForm)};
    setWideVectorsForTesting(false);
    forms.baseline = reinterpret_cast<void*>(select());
    setWideVectorsForTesting(true);
    forms.wide = reinterpret_cast<void*>(select());
    return forms;
}

std::vector<SelectorForms> everySelector() {
    return {formsOf("pull sums", pullSumLanesForm, pullSumLanesBaseline, pullSumLanesWide),
            formsOf("inside cell rows", insideCellRowFn, insideCellRowBaseline, insideCellRowWide)};
}

// Before anything sets the choice: the wide forms exactly where the
// processor and the system run AVX2.
TEST(WideVectorChoice, AtLoadFollowsTheProcessorAndTheSystem) {
    const bool avx2 = processorAndSystemRunAvx2();
    // On an emulated processor the run says which one it asked for.
    if (const char* expected = std::getenv("XOL_EXPECT_AVX2")) {
        ASSERT_EQ(avx2, std::string(expected) == "1") << "the processor is not the one the run asked for";
    }
    EXPECT_EQ(wideVectorsAvailable(), avx2);
    EXPECT_EQ(wideVectorsChosen(), avx2);
    for (const SelectorForms& s : everySelector())
        EXPECT_EQ(s.atLoad, avx2 ? s.wide : s.baseline) << s.name;
}

// Tests may turn the wide forms off, and on only where they run.
TEST(WideVectorChoice, TestsTurnTheWideFormsOnOnlyWhereTheyRun) {
    ChoiceGuard guard;
    setWideVectorsForTesting(true);
    EXPECT_EQ(wideVectorsChosen(), processorAndSystemRunAvx2());
    setWideVectorsForTesting(false);
    EXPECT_FALSE(wideVectorsChosen());
}

// Each selector hands out its baseline form under the baseline choice, and
// its wide form under the wide choice only where the processor runs AVX2.
TEST(WideVectorChoice, EverySelectorFollowsTheChoice) {
    const bool avx2 = processorAndSystemRunAvx2();
    for (const SelectorForms& s : everySelector()) {
        EXPECT_EQ(s.baseline, s.baselineForm) << s.name;
        EXPECT_EQ(s.wide, avx2 ? s.wideForm : s.baselineForm) << s.name;
    }
}

}  // namespace
