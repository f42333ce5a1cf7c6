// Plug-ins named without a path: found in XOLFX_PLUGIN_PATH, then, for an
// xolfx in a build tree, in that tree's plug-in folder, or, for an installed
// xolfx, in the installed folder beside its bin/. Checked with copies of
// xolfx laid out as a build tree and as an installation.
#include <filesystem>

#include "tests/tools/xolfx_fixture.h"

namespace fs = std::filesystem;

namespace {

class XolfxLookupTest : public XolfxTest {
protected:
    void SetUp() override {
        XolfxTest::SetUp();
        root = fs::canonical(dir);
        for (const char* folder : {"P/bin", "P/lib/freeframe", "B/tools", "B/plugins", "B/lib/freeframe", "E1",
                                   "E2"})
            fs::create_directories(root / folder);
        fs::copy_file(XOLFX_PATH, root / "P/bin/xolfx");
        fs::copy_file(XOLFX_PATH, root / "B/tools/xolfx");
        std::ofstream(root / "B/CMakeCache.txt") << "# a build tree\n";
        for (const char* copy : {"P/lib/freeframe", "B/plugins", "B/lib/freeframe", "E2"})
            fs::copy_file(invert, root / copy / "Invert.so");
        fs::copy_file(invert, root / "E2/Other.so");
    }

    std::string at(const std::string& relative) const { return (root / relative).string(); }

    fs::path root;  // dir with symlinks resolved, as xolfx sees its own folder
};

TEST_F(XolfxLookupTest, InfoNamesTheFileEachSearchFolderGives) {
    const std::string envPath = "XOLFX_PLUGIN_PATH=" + at("E1") + "::" + at("E2");
    struct Case {
        std::string program;
        std::string env;
        std::string expected;  // the file line of info
    };
    const Case cases[] = {
        {"P/bin/xolfx", "", at("P/lib/freeframe/Invert.so")},
        {"P/bin/xolfx", envPath, at("E2/Invert.so")},
        {"B/tools/xolfx", "", at("B/plugins/Invert.so")},
        {"B/tools/xolfx", envPath, at("E2/Invert.so")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.env);
        ToolRun result = runProgram(at(c.program), {"info", "Invert"}, c.env);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("file         " + c.expected + "\n"), std::string::npos) << result.out;
    }

    // A path is taken as it stands, before any folder.
    ToolRun result = runProgram(at("P/bin/xolfx"), {"info", at("E2/Other.so")}, envPath);
    EXPECT_NE(result.out.find("file         " + at("E2/Other.so") + "\n"), std::string::npos) << result.out;

    // A name found nowhere: the message lists the folders searched, and only
    // those; a build tree's xolfx has no installed folder.
    const std::pair<std::string, std::string> missing[] = {
        {"P/bin/xolfx", at("E1") + ", " + at("E2") + " and " + at("P/lib/freeframe")},
        {"B/tools/xolfx", at("E1") + ", " + at("E2") + " and " + at("B/plugins")},
    };
    for (const auto& [program, folders] : missing) {
        SCOPED_TRACE(program);
        result = runProgram(at(program), {"render", "Missing"}, envPath);
        EXPECT_EQ(result.exitCode, 1);
        ASSERT_EQ(result.errLines.size(), 1u);
        EXPECT_EQ(result.errLines[0],
                  "xolfx: no plug-in Missing.so in " + folders + "; give its path, or add its folder to XOLFX_PLUGIN_PATH");
    }
}

TEST_F(XolfxLookupTest, SheetShowsEveryPluginTheSearchFindsOnce) {
    ToolRun result = runProgram(at("P/bin/xolfx"), {"sheet", "--size", "32x18", "--frames", "1", "--out", "s"},
                                "XOLFX_PLUGIN_PATH=" + at("E2"));
    ASSERT_EQ(result.exitCode, 0) << (result.errLines.empty() ? "" : result.errLines.back());
    const std::string page = readFile(dir / "s" / "index.html");
    for (const std::string section : {"<section id=\"Invert\">", "<section id=\"Other\">"}) {
        const size_t first = page.find(section);
        EXPECT_NE(first, std::string::npos) << section;
        EXPECT_EQ(page.find(section, first + 1), std::string::npos) << section << " twice";
    }

    fs::remove_all(root / "P/lib");
    result = runProgram(at("P/bin/xolfx"), {"sheet", "--out", "none"});
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_EQ(result.errLines.size(), 1u);
    EXPECT_NE(result.errLines[0].find("no plug-in folder in " + at("P/lib/freeframe")), std::string::npos)
        << result.errLines[0];
}

}  // namespace
