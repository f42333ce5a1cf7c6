// xolfx info: what a plug-in says about itself.
#include <cstdio>

#include "tools/xolfx/cli.h"
#include "tools/xolfx/commands.h"
#include "tools/xolfx/plugin_search.h"

// Parses the options, finds the plug-in and opens a session at the default size, 32 bits and the
// copy path, then prints the identity. Bad options exit with the usage code. A plug-in that is not
// found or will not load exits with the failure code.
int runInfo(const std::vector<std::string>& args) {
    InfoOptions options;
    std::string error;
    if (!parseInfoOptions(args, &options, &error))
        return failWith(kExitUsage, error);
    std::string path;
    if (!findPlugin(options.plugin, &path, &error))
        return failWith(kExitFailure, error);
    Session session;
    // Display texts come from an instance, so make one at the default size.
    bool started = startSession(&session, path, kDefaultWidth, kDefaultHeight, 32, CallPath::Copy, &error);
    // The library can load while the instance is refused. Only a library that failed to load stops
    // before printing, and endSession still runs so that a partly started session is torn down.
    if (!session.plugin.library) {
        endSession(&session);
        return failWith(kExitFailure, error);
    }
    PluginIdentity identity = readIdentity(session.plugin);
    // Without an instance, every display text stays empty, but the rest of the report is still
    // printed.
    if (started)
        readDisplayTexts(session.plugin, session.instance, &identity);

    std::printf("%s  (id %s, FreeFrame %u.%u)\n", identity.name.c_str(), identity.uniqueId.c_str(),
                identity.apiMajor, identity.apiMinor);
    std::printf("file         %s\n", session.plugin.path.c_str());
    // The minor version is padded to three digits, so 1 and 5 print as "1.005".
    std::printf("version      %u.%03u\n", identity.versionMajor, identity.versionMinor);
    std::printf("description  %s\n", identity.description.c_str());
    std::printf("about        %s\n", identity.about.c_str());
    std::printf("parameters   %zu\n", identity.params.size());
    for (size_t i = 0; i < identity.params.size(); ++i) {
        const ParameterInfo& p = identity.params[i];
        std::printf("  %2zu  %-16s  default %.4g  display \"%s\"\n", i, p.name.c_str(), double(p.defaultValue),
                    p.display.c_str());
    }
    endSession(&session);
    // The report is already out; the failure exit then says the display texts are missing.
    if (!started)
        return failWith(kExitFailure, error + " (so no display texts)");
    return 0;
}
