/*
 * Parses the arguments of the info, render and sheet commands into their option records, and
 * prints errors as one line on standard error. An ArgReader walks the argument list. nextFlag
 * splits off a value attached with '=', and takeValue consumes the following argument when no
 * value was attached. Values pass through parseInt, parseSize, parseSetting and parseFrameList,
 * which check ranges and write a one-line message. Each parser stops at the first bad argument, so
 * the error names only that one.
 */
#include "tools/xolfx/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

int failWith(int exitCode, const std::string& message) {
    // On a terminal, first clear a progress line the cursor may stand on.
    std::fprintf(stderr, "%sxolfx: %s\n", isatty(STDERR_FILENO) ? "\033[K" : "", message.c_str());
    return exitCode;
}

namespace {

// The arguments as flag and value pairs: "--flag value" and "--flag=value".
struct ArgReader {
    // Held by reference, so the reader must not outlive the vector it was built from.
    const std::vector<std::string>& args;
    size_t next = 0;
};

// Returns false once every argument is used. Only arguments starting with "--" are split at their
// first '=': "--size=64x48" gives flag "--size" and value "64x48", while "-x=1" stays whole and is
// later refused as unknown.
bool nextFlag(ArgReader* reader, std::string* flag, std::string* value, bool* hasValue) {
    if (reader->next >= reader->args.size())
        return false;
    *flag = reader->args[reader->next++];
    *hasValue = false;
    size_t equals = flag->find('=');
    if (flag->rfind("--", 0) == 0 && equals != std::string::npos) {
        *value = flag->substr(equals + 1);
        *flag = flag->substr(0, equals);
        *hasValue = true;
    }
    return true;
}

// A value attached with '=' is kept and nothing is consumed; otherwise the next argument is taken
// whatever it looks like, so "--out --size" makes "--size" the folder.
bool takeValue(ArgReader* reader, const std::string& flag, std::string* value, bool hasValue, std::string* error) {
    if (hasValue)
        return true;
    if (reader->next >= reader->args.size()) {
        *error = flag + " needs a value";
        return false;
    }
    *value = reader->args[reader->next++];
    return true;
}

bool parseInt(const std::string& text, int low, int high, int* out) {
    // At most nine digits keeps atoi within int range, since 999999999 fits in 32 bits.
    if (text.size() > 9 || !allDigits(text))
        return false;
    int value = std::atoi(text.c_str());
    if (value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool parseIntFlag(const std::string& flag, const std::string& text, int low, int high, int* out,
                  std::string* error) {
    if (parseInt(text, low, high, out))
        return true;
    *error = flag + ": expected a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
             ", got \"" + text + "\"";
    return false;
}

bool parseSize(const std::string& flag, const std::string& text, int* width, int* height, std::string* error) {
    // The first 'x' splits the text, so "640x360" gives a width of 640 and a height of 360, each
    // limited to 1 to 16384.
    size_t x = text.find('x');
    if (x == std::string::npos || !parseInt(text.substr(0, x), 1, 16384, width) ||
        !parseInt(text.substr(x + 1), 1, 16384, height)) {
        *error = flag + ": expected WIDTHxHEIGHT (1 to 16384 each), got \"" + text + "\"";
        return false;
    }
    return true;
}

// FreeFrame parameters run from 0 to 1; anything else, NaN and infinities
// included, is refused here rather than left to each plug-in.
bool parseSetting(const std::string& text, ParameterSetting* setting, std::string* error) {
    // The last '=' splits the name from the value, so a name may itself contain '=': "a=b=0.5"
    // sets "a=b" to 0.5. An '=' in first place means an empty name and is refused.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        *error = "--set: expected NAME=VALUE or INDEX=VALUE, got \"" + text + "\"";
        return false;
    }
    const std::string number = text.substr(equals + 1);
    const std::string prefix = "--set \"" + text + "\": ";
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod skips leading blanks and stops at the first stray character, so both cases are
    // checked here: " 0.5" and "0.5x" are refused, as is an empty value.
    if (number.empty() || *end != '\0' || std::isspace(static_cast<unsigned char>(number[0]))) {
        *error = prefix + "\"" + number + "\" is not a number";
        if (number.find(',') != std::string::npos)
            *error += "; write decimals with a point, as in 0.5";
        return false;
    }
    // The test is negated instead of written as value < 0 || value > 1, a form NaN would pass;
    // "inf" parses but is above 1.
    if (!(value >= 0.0 && value <= 1.0)) {
        *error = prefix + "the value must be a number from 0 to 1, as every FreeFrame parameter is";
        return false;
    }
    // -0 becomes 0: plug-ins see one zero.
    *setting = ParameterSetting{text.substr(0, equals), value == 0.0 ? 0.0f : float(value)};
    return true;
}

bool parseFrameList(const std::string& text, std::vector<int>* frames, std::string* error) {
    frames->clear();
    size_t start = 0;
    // The <= runs the loop once more after the last comma, and comma is clamped to the text size,
    // so the final piece ends the loop with start at size + 1. An empty piece, as in "1,,10",
    // cannot give a number from 1 upward and is refused.
    while (start <= text.size()) {
        size_t comma = std::min(text.find(',', start), text.size());
        int frame;
        if (!parseInt(text.substr(start, comma - start), 1, 100000, &frame)) {
            *error = "--frames: expected frame numbers such as 1,10,30, got \"" + text + "\"";
            return false;
        }
        frames->push_back(frame);
        start = comma + 1;
    }
    // Sorted and deduplicated, so "30,1,10,1" becomes 1, 10, 30.
    std::sort(frames->begin(), frames->end());
    frames->erase(std::unique(frames->begin(), frames->end()), frames->end());
    return true;
}

bool unknownFlag(const std::string& flag, std::string* error) {
    *error = flag.rfind("-", 0) == 0 ? "unknown option " + flag : "unexpected argument \"" + flag + "\"";
    return false;
}

}  // namespace

bool parseInfoOptions(const std::vector<std::string>& args, InfoOptions* options, std::string* error) {
    // A lone argument starting with '-' is refused, so a mistyped option is not taken for a
    // plug-in.
    if (args.size() != 1 || args[0].rfind("-", 0) == 0) {
        *error = "info: expected one plug-in, as in: xolfx info <plugin>";
        return false;
    }
    options->plugin = args[0];
    return true;
}

bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions* options, std::string* error) {
    ArgReader reader{args};
    std::string flag, value;
    bool hasValue;
    while (nextFlag(&reader, &flag, &value, &hasValue)) {
        // The first word not starting with '-' is the plug-in, wherever it stands among the
        // options; a later such word reaches unknownFlag.
        if (flag.rfind("-", 0) != 0 && options->plugin.empty()) {
            options->plugin = flag;
            continue;
        }
        bool takesValue = flag == "--input" || flag == "--size" || flag == "--depth" || flag == "--frames" ||
                          flag == "--set" || flag == "--call" || flag == "--out" || flag == "--y4m";
        if (!takesValue)
            return unknownFlag(flag, error);
        if (!takeValue(&reader, flag, &value, hasValue, error))
            return false;
        bool ok = true;
        if (flag == "--input") {
            options->input = value;
        } else if (flag == "--size") {
            ok = parseSize(flag, value, &options->width, &options->height, error);
        } else if (flag == "--depth") {
            // 16 is accepted along with 24 and 32 and handed on, for the plug-in to accept or
            // refuse.
            ok = (value == "16" || value == "24" || value == "32");
            if (ok)
                options->depth = std::atoi(value.c_str());
            else
                *error = "--depth: expected 24 or 32, got \"" + value + "\"";
        } else if (flag == "--frames") {
            ok = parseIntFlag(flag, value, 1, 1000000, &options->frames, error);
        } else if (flag == "--set") {
            // Each --set adds one setting to the list, in the order given on the command line.
            ParameterSetting setting;
            ok = parseSetting(value, &setting, error);
            options->settings.push_back(setting);
        } else if (flag == "--call") {
            const CallPathInfo* path = findCallPath(value);
            // A name that findCallPath does not know leaves callPath at its default and ends
            // parsing with an error.
            ok = path != nullptr;
            if (ok)
                options->callPath = path->path;
            else
                *error = "--call: expected inplace, copy or multi (or 3, 14, 16), got \"" + value + "\"";
        } else if (flag == "--out") {
            options->outDir = value;
        } else {
            // Only --y4m reaches this branch, because takesValue has already limited flag to the
            // eight names above.
            options->y4m = value;
        }
        if (!ok)
            return false;
    }
    if (options->plugin.empty()) {
        *error = "render: no plug-in given, as in: xolfx render <plugin> [options]";
        return false;
    }
    return true;
}

bool parseSheetOptions(const std::vector<std::string>& args, SheetOptions* options, std::string* error) {
    ArgReader reader{args};
    std::string flag, value;
    bool hasValue;
    while (nextFlag(&reader, &flag, &value, &hasValue)) {
        // Sheet has no positional argument, so any word that is not one of these five flags is
        // refused.
        bool takesValue = flag == "--plugins" || flag == "--out" || flag == "--input" || flag == "--size" ||
                          flag == "--frames";
        if (!takesValue)
            return unknownFlag(flag, error);
        if (!takeValue(&reader, flag, &value, hasValue, error))
            return false;
        bool ok = true;
        // Each flag may be repeated and the last value wins; --frames replaces the list instead of
        // extending it, because parseFrameList clears it first.
        if (flag == "--plugins")
            options->pluginDir = value;
        else if (flag == "--out")
            options->outDir = value;
        else if (flag == "--input")
            options->input = value;
        else if (flag == "--size")
            ok = parseSize(flag, value, &options->width, &options->height, error);
        else
            ok = parseFrameList(value, &options->frames, error);
        if (!ok)
            return false;
    }
    return true;
}
