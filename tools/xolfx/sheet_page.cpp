/*
 * Builds index.html as one string: a paragraph about the input and the frames, the input figure,
 * and then one section per SheetEntry in run.entries order, the same order as the contact sheet
 * rows. Every text that comes from a plug-in or a file name passes through escaped before it
 * enters the markup. All attributes are double-quoted, so escaping the double quote is enough to
 * keep their values inside them.
 */
#include <cstdio>

#include "tools/xolfx/sheet.h"

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// For example, {1, 10, 50} gives "1, 10 and 50", {1, 2} gives "1 and 2", and {5} gives "5".
std::string frameList(const std::vector<int>& frames) {
    std::string text;
    for (size_t i = 0; i < frames.size(); ++i)
        text += (i == 0 ? "" : i + 1 == frames.size() ? " and " : ", ") + std::to_string(frames[i]);
    return text;
}

constexpr char kStyle[] =
    "body{background:#1c1c1c;color:#ddd;font-family:sans-serif;margin:2em}"
    "a{color:#8cf}h2{margin-bottom:.2em}small{color:#999;font-weight:normal}"
    "figure{display:inline-block;margin:0 .6em .6em 0}figcaption{color:#999;font-size:small}"
    "img{display:block;max-width:100%}table{border-collapse:collapse;margin-top:.4em}"
    "td,th{padding:.15em .8em;text-align:left;border-bottom:1px solid #333}"
    ".error{color:#f77}.about{color:#aaa}section{margin-bottom:2.5em}";

std::string entrySection(const SheetRun& run, const SheetEntry& entry) {
    const PluginIdentity& id = entry.identity;
    // A plug-in that reports no name is titled by its file name.
    const std::string name = id.name.empty() ? id.fileName : id.name;
    char version[32];
    // The minor version is padded to three digits, so major 1 and minor 5 give "1.005".
    std::snprintf(version, sizeof version, "%u.%03u", id.versionMajor, id.versionMinor);
    // The section id is the file name, so the page can be linked to one plug-in.
    std::string html = "<section id=\"" + escaped(id.fileName) + "\">\n<h2>" + escaped(name) + " <small>id " +
                       escaped(id.uniqueId) + " &middot; version " + version + " &middot; " +
                       escaped(id.fileName) + ".so</small></h2>\n";
    html += "<p>" + escaped(id.description) + "</p>\n<p class=\"about\">" + escaped(id.about) + "</p>\n";
    if (!entry.error.empty())
        html += "<p class=\"error\">Failed: " + escaped(entry.error) + "</p>\n";
    html += "<div>";
    // frameFiles[i] belongs to frames[i], so the caption numbers stay right when the list is
    // short. The width is half the run width, the same scale as the sheet thumbnails.
    for (size_t i = 0; i < entry.frameFiles.size(); ++i)
        html += "<figure><a href=\"" + escaped(entry.frameFiles[i]) + "\"><img src=\"" +
                escaped(entry.frameFiles[i]) + "\" width=\"" + std::to_string(run.width / 2) +
                "\" alt=\"frame\"></a><figcaption>frame " + std::to_string(run.options.frames[i]) +
                "</figcaption></figure>";
    html += "</div>\n<table><tr><th>#</th><th>parameter</th><th>default</th><th>display</th></tr>\n";
    for (size_t i = 0; i < id.params.size(); ++i) {
        char value[32];
        // %.4g keeps defaults short; 0.333333 prints as "0.3333" and 2.5 as "2.5".
        std::snprintf(value, sizeof value, "%.4g", double(id.params[i].defaultValue));
        html += "<tr><td>" + std::to_string(i) + "</td><td>" + escaped(id.params[i].name) + "</td><td>" + value +
                "</td><td>" + escaped(id.params[i].display) + "</td></tr>\n";
    }
    return html + "</table>\n</section>\n";
}

}  // namespace

std::string sheetPage(const SheetRun& run) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Xol video effects</title>\n"
        "<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<h1>Xol video effects</h1>\n";
    html += "<p>Each plug-in at its default parameters over the " +
            (run.inputName.empty() ? std::string("built-in test picture") : "picture " + escaped(run.inputName)) +
            ", " + std::to_string(run.width) + "&times;" + std::to_string(run.height) +
            " pixels at 32 bits, frames " + frameList(run.options.frames) +
            ", rendered through processFrameCopy (code 14). The <a href=\"sheet.png\">contact sheet</a> "
            "shows the same frames, one row per plug-in in the order of this page, below the input.</p>\n";
    html += "<figure><img src=\"input.png\" width=\"" + std::to_string(run.width / 2) +
            "\" alt=\"input\"><figcaption>input</figcaption></figure>\n";
    // The same case that runSheet reports when the plug-in list is empty.
    if (run.entries.empty())
        html += "<p class=\"error\">No plug-ins were found in " + escaped(run.pluginFolders) +
                " (test-only XolTest plug-ins are left out).</p>\n";
    for (const SheetEntry& entry : run.entries)
        html += entrySection(run, entry);
    return html + "</body>\n</html>\n";
}
