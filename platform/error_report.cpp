/*
 * Routes error reports through one replaceable function pointer, which starts as the
 * standard-error writer and falls back to it whenever null is installed.
 */
#include "platform/error_report.h"

#include <cstdio>

static void reportToStderr(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

static ErrorReporter currentReporter = reportToStderr;

void reportError(const char* caption, const char* text) {
    currentReporter(caption, text);
}

ErrorReporter setErrorReporter(ErrorReporter reporter) {
    ErrorReporter previous = currentReporter;
    currentReporter = reporter ? reporter : reportToStderr;
    return previous;
}
