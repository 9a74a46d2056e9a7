#include "demo/demopages.h"

#include <stdio.h>

#include "demo/demologin.h"

namespace zarndemo {

const char kAnnouncementsTitle[] = "Announcements";

namespace {

std::string Page(const std::string& title, const std::string& style, const std::string& body)
{
    char textColour[8];
    snprintf(textColour, sizeof textColour, "#%06x", kPageTextRgb);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>loading</title><style>"
           "body{margin:20px 12px 6px;color:" + std::string(textColour) +
           ";font-family:'DejaVu Serif',serif;font-size:13px;background:transparent}"
           "h1{font-size:16px;color:#f3c76b;margin:0 0 5px}ul{margin:4px 0;padding-left:18px}li{margin:3px 0}"
           "p{margin:3px 0}b{color:#fff4dc}" + style + "</style></head><body>" + body +
           "<script>requestAnimationFrame(() => requestAnimationFrame(() => { document.title = '" + title +
           "'; }));</script></body></html>";
}

const char* Changes(const std::string& version)
{
    if (version == "1")
        return "<li>The first release of the demo realm.</li><li>Six maps, twelve textures, eight sounds.</li>";
    if (version == "2")
        return "<li>The world mends a broken bridge.</li><li>Two new textures.</li><li>Map 2 reworked.</li>";
    return "<li>A new region in the world (2 MiB of it changed).</li><li>A theme tune.</li>"
           "<li>Map 7 added; one old sound removed.</li>";
}

} // namespace

std::string AnnouncementsPage()
{
    return Page(kAnnouncementsTitle, "body{text-align:center}",
                "<h1>Welcome to the Zarn demo realm</h1>"
                "<p>Log in with <b>" + std::string(kDemoAccount) + "</b> and the password <b>" + kDemoPassword +
                    "</b>.</p>"
                "<p>The patch and login servers run on this machine.</p>");
}

std::string NotesTitle(const std::string& version)
{
    return "Notes of version " + version;
}

std::string NotesPage(const std::string& version)
{
    return Page(NotesTitle(version), "", "<h1>Version " + version + "</h1><ul>" + Changes(version) + "</ul>");
}

} // namespace zarndemo
