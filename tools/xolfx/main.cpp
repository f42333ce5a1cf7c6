// xolfx: a command-line FreeFrame host that shows what a plug-in does.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/xolfx/cli.h"
#include "tools/xolfx/commands.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"info", runInfo},
    {"render", runRender},
    {"sheet", runSheet},
};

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
    "      --set NAME=V     a parameter by name or index, repeatable: --set \"FX Amount=0.5\"\n"
    "      --call PATH      inplace (code 3), copy (code 14, default) or multi (code 16)\n"
    "      --out DIR        folder of the PNG frames (default out/<plugin>)\n"
    "      --y4m FILE       write YUV4MPEG2 video instead of PNG frames (both with --out);\n"
    "                       '-' streams it to standard output\n"
    "  xolfx sheet [--plugins DIR] [--out DIR] [--input FILE] [--size WxH] [--frames 1,10,30]\n"
    "      every plug-in in DIR at its defaults, as DIR/sheet.png and DIR/index.html\n"
    "\n"
    "A <plugin> is a path to a .so file, or a name looked up in the build's plug-in folder.\n";

}  // namespace

int main(int argc, char** argv) {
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
