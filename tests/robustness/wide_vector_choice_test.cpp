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

// Each selector's form under the baseline choice and under the wide one.
struct SelectorForms {
    const char* name;
    void* atLoad;
    void* baseline;
    void* wide;
};

template <typename Select>
SelectorForms formsOf(const char* name, Select select) {
    ChoiceGuard guard;
    SelectorForms forms{name, reinterpret_cast<void*>(select()), nullptr, nullptr};
    setWideVectorsForTesting(false);
    forms.baseline = reinterpret_cast<void*>(select());
    setWideVectorsForTesting(true);
    forms.wide = reinterpret_cast<void*>(select());
    return forms;
}

std::vector<SelectorForms> everySelector() {
    return {formsOf("pull sums", pullSumLanesForm), formsOf("inside cell rows", insideCellRowFn)};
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

// Each selector hands out a form of its own for each choice where the
// processor runs AVX2, and the baseline form for both where it does not.
TEST(WideVectorChoice, EverySelectorFollowsTheChoice) {
    const bool avx2 = processorAndSystemRunAvx2();
    for (const SelectorForms& s : everySelector()) {
        EXPECT_NE(s.baseline, nullptr) << s.name;
        EXPECT_EQ(s.wide != s.baseline, avx2) << s.name;
    }
    const SelectorForms pullSums = everySelector()[0];
    EXPECT_EQ(pullSums.baseline, reinterpret_cast<void*>(pullSumLanesBaseline));
    EXPECT_EQ(pullSums.wide, reinterpret_cast<void*>(avx2 ? pullSumLanesWide : pullSumLanesBaseline));
}

}  // namespace
