#include "demo/democonfig.h"

namespace zarndemo {

const char kDepotName[] = "Demo";

namespace {

// Text content of an element: the few characters XML reserves are escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

std::string Element(const std::string& name, const std::string& text, int indent = 6)
{
    return std::string(size_t(indent), ' ') + "<" + name + ">" + Escaped(text) + "</" + name + ">\n";
}

// Single-quoted for the shell.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string DemoConfigXml(const DemoSite& site)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<!-- Written by ./run demo for its local servers. -->\n"
           "<Config>\n"
           "  <Depots>\n"
           "    <Depot Name=\"" + std::string(kDepotName) + "\">\n" +
           Element("DisplayName", "Zarn Demo Realm") +
           Element("LocalDir", site.gameDir) +
           Element("ApplyDir", site.gameDir + "/New") +
           Element("DownloadDir", site.gameDir + "/Download") +
           Element("OldDir", site.gameDir + "/Old") +
           Element("RemoteUrl", site.remoteUrl) +
           Element("Executable", site.clientPath) +
           Element("Arguments", "-u {username} -k {token} -l {language} -s demo.zarn.example:6900") +
           Element("AuthUrl", site.authUrl) +
           Element("PatchAuthentication", "1") +
           Element("GameAuthentication", "1") +
           Element("ManifestName", "manifest.txt") +
           Element("AnnouncementUrl", site.announcementUrl) +
           "    </Depot>\n"
           "  </Depots>\n"
           "  <Settings>\n" +
           Element("DefaultDepot", kDepotName, 4) +
           Element("SimpleInterface", "0", 4) +
           Element("PatcherVersionURL", site.versionUrl, 4) +
           Element("SelfUpdateExe", site.selfUpdateExe, 4) +
           "  </Settings>\n"
           "</Config>\n";
}

std::string StandInClientScript(const std::string& recordPath)
{
    const std::string record = Quoted(recordPath);
    return "#!/bin/sh\n"
           "# The demo's stand-in game client: it shows how the launcher started it.\n"
           "{\n"
           "  echo \"started in: $(pwd -P)\"\n"
           "  echo \"arguments:\"\n"
           "  for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
           "  token=\n"
           "  while [ $# -gt 0 ]; do\n"
           "    if [ \"$1\" = -k ] && [ $# -gt 1 ]; then token=$2; fi\n"
           "    shift\n"
           "  done\n"
           "  if [ -n \"$token\" ] && [ -f \"$token\" ]; then\n"
           "    echo \"token file: $(wc -c < \"$token\") bytes, first line: $(head -n 1 \"$token\")\"\n"
           "    rm -f \"$token\"\n"
           "  fi\n"
           "} > " + record + ".tmp\n"
           "mv " + record + ".tmp " + record + "\n";
}

} // namespace zarndemo
