// Error reports that a host cannot learn of otherwise: one line on standard
// error, "<caption>: <text>". Never blocks; tests may swap the reporter.
#pragma once

typedef void (*ErrorReporter)(const char* caption, const char* text);

void reportError(const char* caption, const char* text);

// Installs a reporter (null restores the standard-error one); returns the old one.
ErrorReporter setErrorReporter(ErrorReporter reporter);
