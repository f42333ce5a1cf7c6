// The plug-ins the robustness tests run over: those of plugins/plugin_names.txt
// that this build makes, each loaded once as a host loads it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/plugin_host.h"

std::vector<std::string> listedPlugins();

// The library, loaded on first use; a failed load fails the test.
const LoadedPlugin& listedPlugin(const std::string& name);

// The parameterised suites name their cases after the plug-in.
struct PluginNameOfCase {
    std::string operator()(const testing::TestParamInfo<std::string>& info) const { return info.param; }
};

#define XOL_FOR_EVERY_LISTED_PLUGIN(Suite)                                                      \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite);                                       \
    INSTANTIATE_TEST_SUITE_P(Listed, Suite, testing::ValuesIn(listedPlugins()), PluginNameOfCase())
