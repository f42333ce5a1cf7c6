// Error reports: one "<caption>: <text>" line on standard error, or a
// reporter that a test installs in its place.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error_report.h"
#include "tests/support/plugin_host.h"

namespace {

// Holds the caption and text pairs passed to recordReport. Tests clear it before they install the
// reporter.
std::vector<std::pair<std::string, std::string>> recorded;

void recordReport(const char* caption, const char* text) {
    recorded.emplace_back(caption, text);
}

// Returns the lines that reportError wrote to standard error, each split into caption and text.
// The list is empty when an installed reporter took the report instead.
std::vector<ErrorReportLine> reportToCapturedStderr(const char* caption, const char* text) {
    ReportCapture capture;
    startCapture(&capture);
    reportError(caption, text);
    return finishCapture(&capture);
}

TEST(ErrorReport, WritesOneLineOnStandardError) {
    auto lines = reportToCapturedStderr("Xol_Multi", "Error: pFrameData == NULL");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].caption, "Xol_Multi");
    EXPECT_EQ(lines[0].text, "Error: pFrameData == NULL");
}

TEST(ErrorReport, InstalledReporterTakesTheReports) {
    recorded.clear();
    // setErrorReporter returns the reporter it replaces, here the standard one, which the test
    // puts back at the end.
    const ErrorReporter standard = setErrorReporter(recordReport);
    ASSERT_NE(standard, nullptr);
    EXPECT_TRUE(reportToCapturedStderr("processFrame Error", "text").empty());
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].first, "processFrame Error");
    EXPECT_EQ(recorded[0].second, "text");

    // Null puts the standard-error reporter back.
    EXPECT_EQ(setErrorReporter(nullptr), recordReport);
    // Once null has been installed, the report reaches standard error again and `recorded` does
    // not grow.
    EXPECT_EQ(reportToCapturedStderr("caption", "again").size(), 1u);
    EXPECT_EQ(recorded.size(), 1u);
    EXPECT_EQ(setErrorReporter(standard), standard);
}

}  // namespace
