// xolfx: a command-line FreeFrame host that shows what a plug-in does.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "tools/xolfx/cli.h"
#include "tools/xolfx/commands.h"
#include "tools/xolfx/interrupt.h"

namespace {

// A command's name is matched against argv[1]; run gets only the arguments after the command name.
struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

// Searched in order by dispatch; the names are distinct, so order does not change which command
// runs.
constexpr Command kCommands[] = {
    {"info", runInfo},
    {"render", runRender},
    {"sheet", runSheet},
};

// Goes to standard error when no command is given and to standard output when help is asked for.
constexpr char kUsage[] =
    "usage: xolfx <command> ...\n"
    "\n"
    "  xolfx info <plugin>\n"
    "      identity, version, description, about text and parameters\n"
    "  xolfx render <plugin> [options]\n"
    "      --input FILE     PNG, JPEG or YUV4MPEG2 video ('-' reads video from standard input);\n"
    "                       default: the built-in test picture\n"
    "      --size WxH       frame size (default: the input's size, or 640x360)\n"
    "      --depth 24|32    bits per pixel (default 32)\n"
    "      --frames N       frames to render (default 30, or the whole video)\n"
    "      --set NAME=V     a parameter by name or index to a value from 0 to 1, repeatable:\n"
    "                       --set \"FX Amount=0.5\"\n"
    "      --call PATH      inplace (code 3), copy (code 14, default) or multi (code 16)\n"
    "      --out DIR        folder of the PNG frames (default out/<plugin>)\n"
    "      --y4m FILE       write YUV4MPEG2 video instead of PNG frames (both with --out);\n"
    "                       '-' streams it to standard output; a FIFO or device is written\n"
    "                       in place, a file only once it is complete\n"
    "  xolfx sheet [--plugins DIR] [--out DIR] [--input FILE] [--size WxH] [--frames 1,10,30]\n"
    "      every plug-in at its defaults (those in DIR, or all that a name finds),\n"
    "      as sheet.png and index.html in the --out folder (default out)\n"
    "\n"
    "A <plugin> is a path to a .so file, or a name looked up in the folders of\n"
    "XOLFX_PLUGIN_PATH (colon-separated), then, for an xolfx in a build tree, in that\n"
    "tree's plug-in folder, or, for an installed xolfx, in ../lib/freeframe beside\n"
    "xolfx's folder.\n"
    "Ctrl-C stops a render; unfinished files are removed.\n";

// Picks the command from argv[1]. With no command it prints the usage and returns the usage code.
// A "help" command, or "-h" or "--help" anywhere, prints the usage and returns 0 before any
// command runs. So "xolfx render blur --help" never reaches runRender, and a command never sees
// those flags. Any other unknown name is a usage error.
int dispatch(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    auto isHelp = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
    if (name == "help" || isHelp(name) || std::any_of(args.begin(), args.end(), isHelp)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (name == command.name)
            return command.run(args);
    }
    return failWith(kExitUsage, "unknown command \"" + name + "\"; the commands are info, render and sheet");
}

}  // namespace

int main(int argc, char** argv) {
    // Installed before any command, so temporary files registered later are removed if a signal
    // arrives.
    installInterruptCleanup();
    try {
        return dispatch(argc, argv);
    } catch (const std::bad_alloc&) {
        // A bad_alloc that escapes a command ends here; tracked temporary files are removed before
        // the failure message, as the signal handler would remove them.
        removeUnfinishedFiles();
        return failWith(kExitFailure, "not enough memory");
    }
}
