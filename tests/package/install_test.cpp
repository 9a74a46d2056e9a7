// The Debian package that ./run package builds, taken apart as a player's system would take it: the files it
// installs, the desktop's own validators on its entry and metainfo, the polkit action, the icon, the documents,
// lintian's findings, both programs run from the extracted package, and an installation into this system that
// keeps the administrator's configuration. Every test is skipped, with the reason, when no package was built.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "patchingdirector.h"
#include "platform/rsrcsection.h"
#include "quickmendui/patching/patchrunner.h"
#include "quickmendui/window/taskbarprogress.h"
#include "renewer/stubprogram.h"
#include "support/loopbackserver.h"
#include "support/patchserver.h"
#include "support/recordingcallbacks.h"
#include "support/tempdir.h"
#include "support/testdata.h"
#include "zarnappid.h"

using namespace zarntest;

namespace {

const int kRunMs = 120000;
const char kProgramDir[] = "/opt/corvath/zarn";
const char kProgram[] = "/opt/corvath/zarn/zarnpatch";
const char kConfiguration[] = "/opt/corvath/zarn/zarnpatch.xml";
const char kDocDir[] = "/usr/share/doc/zarnpatch";
const int kIconSizes[] = {ZARN_ICON_SIZES_LIST};

std::string AppId()
{
    return ZARN_APP_ID;
}

// The newest package in the package build folder; empty when there is none.
std::string FindPackage()
{
    std::string found;
    time_t newest = 0;
    DIR* dir = opendir(ZARN_PACKAGE_DIR);
    while (struct dirent* entry = dir ? readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".deb") != 0)
            continue;
        struct stat st;
        const std::string path = std::string(ZARN_PACKAGE_DIR) + "/" + name;
        if (stat(path.c_str(), &st) == 0 && (found.empty() || st.st_mtime > newest)) {
            found = path;
            newest = st.st_mtime;
        }
    }
    if (dir)
        closedir(dir);
    return found;
}

// A program on PATH, or empty.
std::string FindTool(const std::string& name)
{
    const char* path = getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

struct Output {
    int status = -1;  // exit code; -1 when it did not end normally
    std::string text; // standard output and error together
};

// Runs argv through the shell's exec with its output collected in a file of dir.
Output RunTool(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env = {},
           const std::string& cwd = "")
{
    const std::string log = dir + "/output.txt";
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$@\" >\"$0\" 2>&1", log};
    command.insert(command.end(), argv.begin(), argv.end());
    renewertest::RunResult run = renewertest::RunProgram(command, env, cwd, kRunMs);
    Output out;
    if (run.ended && WIFEXITED(run.status))
        out.status = WEXITSTATUS(run.status);
    out.text = ReadFile(log);
    return out;
}

// The value of key in the main group of a desktop entry.
std::string DesktopValue(const std::string& entry, const std::string& key)
{
    std::stringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return std::string();
}

const TiXmlElement* Child(const TiXmlNode* parent, const char* name)
{
    return parent ? parent->FirstChildElement(name) : nullptr;
}

std::string Text(const TiXmlElement* element)
{
    return element && element->GetText() ? element->GetText() : "";
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Trimmed(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r\n");
    const size_t end = text.find_last_not_of(" \t\r\n");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

class InstalledPackage : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = FindPackage();
        if (package.empty())
            GTEST_SKIP() << "no package in " << ZARN_PACKAGE_DIR << ": build it with ./run package";
        if (FindTool("dpkg-deb").empty())
            GTEST_SKIP() << "dpkg-deb is not installed (Debian package dpkg)";
        root = tmp / "root";
        MakeDirs(root);
        Output extract = RunTool({"dpkg-deb", "-x", package, root}, tmp.path());
        ASSERT_EQ(extract.status, 0) << extract.text;
    }

    std::string Field(const std::string& name)
    {
        Output field = RunTool({"dpkg-deb", "-f", package, name}, tmp.path());
        EXPECT_EQ(field.status, 0) << field.text;
        return field.text;
    }

    std::string Installed(const std::string& path) const { return root + path; }
    std::string DesktopEntryPath() const { return "/usr/share/applications/" + AppId() + ".desktop"; }
    std::string PolicyPath() const { return "/usr/share/polkit-1/actions/" + AppId() + ".patch.policy"; }

    // The extracted program runs its patching process as root: it must lie where only root can write.
    RootOwnedTempDir tmp;
    std::string package;
    std::string root;
};

TEST_F(InstalledPackage, InstallsTheProgramFolderAndTheDesktopFilesOnly)
{
    std::set<std::string> expected = {
        std::string(kProgramDir) + "/zarnpatch",
        std::string(kProgramDir) + "/renewer",
        std::string(kProgramDir) + "/zarnpatch.xml",
        std::string(kProgramDir) + "/FONTS-LICENSE.txt",
        std::string(kDocDir) + "/copyright",
        std::string(kDocDir) + "/changelog.gz",
        DesktopEntryPath(),
        "/usr/share/metainfo/" + AppId() + ".metainfo.xml",
        PolicyPath(),
    };
    for (int size : kIconSizes)
        expected.insert("/usr/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/" +
                        AppId() + ".png");
    std::set<std::string> files;
    for (const std::string& name : FilesUnder(root))
        files.insert("/" + name);
    EXPECT_EQ(files, expected);

    // The patching process runs as root from here: nobody else may change what it runs or reads.
    Output listing = RunTool({"dpkg-deb", "-c", package}, tmp.path());
    ASSERT_EQ(listing.status, 0) << listing.text;
    std::stringstream lines(listing.text);
    std::string line;
    while (std::getline(lines, line)) {
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(" root/root "), std::string::npos);
        EXPECT_TRUE(line[5] != 'w' && line[8] != 'w') << "writable by group or others";
    }
    EXPECT_EQ(ModeOf(Installed(kProgram)), 0755u);
    EXPECT_EQ(ModeOf(Installed(std::string(kProgramDir) + "/renewer")), 0755u);

    // Nothing runs at installation or removal: the desktop's caches follow through dpkg's triggers.
    Output control = RunTool({"dpkg-deb", "-e", package, tmp / "control"}, tmp.path());
    ASSERT_EQ(control.status, 0) << control.text;
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"})
        EXPECT_FALSE(Exists(tmp / "control/" + script)) << script;
    // The shipped configuration is the administrator's to edit: dpkg keeps it over upgrades.
    EXPECT_EQ(ReadFile(tmp / "control/conffiles"), std::string(kConfiguration) + "\n");
}

TEST_F(InstalledPackage, DependsOnWhatTheProgramsLinkAndStartButNoBuildTools)
{
    const std::string depends = Field("Depends");
    // Computed from the linked libraries.
    for (const char* library : {"libc6", "libcurl4", "libqt6widgets6", "libqt6webenginewidgets6", "libtinyxml"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // Started or loaded at run time.
    for (const char* program : {"pkexec", "xdg-utils", "libqt6webenginecore6-bin"})
        EXPECT_NE(depends.find(program), std::string::npos) << program << " in " << depends;
    for (const char* tool : {"-dev", "gtest", "gmock", "xdelta3", "cmake", "httplib", "clang"})
        EXPECT_EQ(depends.find(tool), std::string::npos) << tool << " in " << depends;
    // Each package once, whether named by hand or found from the libraries.
    std::map<std::string, int> named;
    std::stringstream entries(depends);
    std::string entry;
    while (std::getline(entries, entry, ',')) {
        entry = Trimmed(entry);
        ++named[entry.substr(0, entry.find_first_of(" (:"))];
    }
    for (const auto& [name, count] : named)
        EXPECT_EQ(count, 1) << name << " in " << depends;
}

TEST_F(InstalledPackage, DesktopEntryStartsTheInstalledLauncherUnderTheApplicationId)
{
    const std::string path = Installed(DesktopEntryPath());
    const std::string entry = ReadFile(path);
    EXPECT_EQ(DesktopValue(entry, "Exec"), kProgram);
    EXPECT_EQ(DesktopValue(entry, "Icon"), AppId());
    EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
    // The taskbar progress names this entry.
    EXPECT_EQ(std::string(HLX::TASKBAR_APP_URI), "application://" + AppId() + ".desktop");

    if (FindTool("desktop-file-validate").empty())
        GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
    Output validate = RunTool({"desktop-file-validate", path}, tmp.path());
    EXPECT_EQ(validate.status, 0) << validate.text;
    EXPECT_EQ(validate.text, "") << "no warning or hint either";
}

TEST_F(InstalledPackage, MetainfoValidatesAndNamesTheDesktopEntry)
{
    const std::string path = Installed("/usr/share/metainfo/" + AppId() + ".metainfo.xml");
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(path.c_str())) << document.ErrorDesc();
    const TiXmlElement* component = document.RootElement();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(Text(Child(component, "id")), AppId());
    EXPECT_EQ(Text(Child(component, "launchable")), AppId() + ".desktop");
    EXPECT_EQ(Text(Child(component, "icon")), AppId());

    if (FindTool("appstreamcli").empty())
        GTEST_SKIP() << "appstreamcli is not installed (Debian package appstream)";
    Output validate = RunTool({"appstreamcli", "validate", "--no-net", path}, tmp.path());
    EXPECT_EQ(validate.status, 0) << validate.text;
}

TEST_F(InstalledPackage, PolicyLetsOnlyThisPatchingProcessRunAsRootWithoutAWindow)
{
    const std::string path = Installed(PolicyPath());
    TiXmlDocument document;
    ASSERT_TRUE(document.LoadFile(path.c_str())) << document.ErrorDesc();
    const TiXmlElement* config = document.RootElement();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->ValueStr(), "policyconfig");
    std::vector<const TiXmlElement*> actions;
    for (const TiXmlElement* a = Child(config, "action"); a; a = a->NextSiblingElement("action"))
        actions.push_back(a);
    ASSERT_EQ(actions.size(), 1u);
    const TiXmlElement* action = actions[0];
    EXPECT_EQ(std::string(action->Attribute("id") ? action->Attribute("id") : ""), AppId() + ".patch");
    // The untranslated message comes first.
    EXPECT_EQ(Text(Child(action, "message")), "Authentication is required to update the game files of Zarn");
    EXPECT_EQ(Text(Child(Child(action, "defaults"), "allow_active")), "auth_admin_keep");
    for (const char* key : {"allow_any", "allow_inactive"})
        EXPECT_NE(Text(Child(Child(action, "defaults"), key)).find("auth_admin"), std::string::npos) << key;
    std::map<std::string, std::string> annotations;
    for (const TiXmlElement* a = Child(action, "annotate"); a; a = a->NextSiblingElement("annotate"))
        annotations[a->Attribute("key") ? a->Attribute("key") : ""] = Text(a);
    // The installed program as the patching process only: a kept authorisation must not let another
    // process of the session start it with another command line (pkexec matches the first argument).
    const std::map<std::string, std::string> expected = {{"org.freedesktop.policykit.exec.path", kProgram},
                                                         {"org.freedesktop.policykit.exec.argv1", "-patch"}};
    EXPECT_EQ(annotations, expected) << "no other annotation, and no window (exec.allow_gui)";

    const std::string dtd = "/usr/share/polkit-1/policyconfig-1.dtd";
    if (FindTool("xmllint").empty() || !Exists(dtd))
        GTEST_SKIP() << "xmllint (libxml2-utils) or polkit's " << dtd << " is missing";
    Output validate = RunTool({"xmllint", "--noout", "--nonet", "--dtdvalid", dtd, path}, tmp.path());
    EXPECT_EQ(validate.status, 0) << validate.text;
}

TEST_F(InstalledPackage, IconIsDrawnInEverySizeOnATransparentGround)
{
    const std::string icon = DesktopValue(ReadFile(Installed(DesktopEntryPath())), "Icon");
    for (int size : kIconSizes) {
        SCOPED_TRACE(size);
        const std::string side = std::to_string(size);
        const std::string path = Installed("/usr/share/icons/hicolor/" + side + "x" + side + "/apps/" + icon + ".png");
        QImage image;
        ASSERT_TRUE(image.load(QString::fromStdString(path)));
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corners show the panel beneath";
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0);
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << "the emblem itself is opaque";
        if (size == 48 || size == 256) {
            MakeDirs(ZARN_SCREENSHOT_DIR);
            WriteFile(std::string(ZARN_SCREENSHOT_DIR) + "/installed-icon-" + side + ".png", ReadFile(path));
        }
    }
}

TEST_F(InstalledPackage, ShippedConfigurationNamesTheInstalledUpdaterAndTheProgramFolderForTheGame)
{
    TiXmlDocument document;
    const std::string path = Installed(std::string(kProgramDir) + "/zarnpatch.xml");
    ASSERT_TRUE(document.LoadFile(path.c_str())) << document.ErrorDesc();
    const TiXmlElement* settings = Child(document.RootElement(), "Settings");
    const std::string updater = Text(Child(settings, "SelfUpdateExe"));
    ASSERT_FALSE(updater.empty());
    EXPECT_TRUE(Exists(Installed(std::string(kProgramDir) + "/" + updater))) << updater << " is not installed";
    const TiXmlElement* depot = Child(Child(document.RootElement(), "Depots"), "Depot");
    EXPECT_EQ(Text(Child(depot, "LocalDir")), ".\\");
}

// The updater the package ships must be able to update: an empty or folder-only URL leaves the player with
// no launcher at the first new version.
TEST_F(InstalledPackage, ShippedUpdaterCarriesAnHttpsUrlOfAnInstaller)
{
    std::string url;
    ASSERT_EQ(HLX::ReadElfSection(Installed(std::string(kProgramDir) + "/renewer").c_str(), ".rsrc.103", 4096, url),
              HLX::SectionResult::Ok);
    ASSERT_EQ(url.rfind("https://", 0), 0u) << "'" << url << "'";
    const size_t hostEnd = url.find('/', strlen("https://"));
    ASSERT_NE(hostEnd, std::string::npos) << url;
    EXPECT_GT(hostEnd, strlen("https://")) << "a host: " << url;
    EXPECT_FALSE(url.substr(url.rfind('/') + 1).empty()) << "an installer's file name: " << url;
    EXPECT_EQ(url.find_first_of(" \t\r\n\\"), std::string::npos) << url;
}

// What a distributor's tools read in /usr/share/doc: a machine-readable copyright that carries the fonts'
// licence, and the changelog of this version, compressed so that the same text gives the same bytes.
TEST_F(InstalledPackage, DocumentsTheCopyrightAndTheChangelogOfThisVersion)
{
    const std::vector<std::string> copyright = Lines(ReadFile(Installed(std::string(kDocDir) + "/copyright")));
    ASSERT_FALSE(copyright.empty());
    EXPECT_EQ(copyright[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_NE(std::find(copyright.begin(), copyright.end(), "License: bitstream-vera"), copyright.end());
    // Every line of the licence that travels beside the fonts, as a paragraph's continuation line.
    const std::string fonts = ReadFile(Installed(std::string(kProgramDir) + "/FONTS-LICENSE.txt"));
    const size_t licence = fonts.find("License: bitstream-vera\n");
    ASSERT_NE(licence, std::string::npos);
    for (const std::string& line : Lines(fonts.substr(licence + strlen("License: bitstream-vera\n")))) {
        const std::string expected = Trimmed(line).empty() ? " ." : " " + line;
        EXPECT_NE(std::find(copyright.begin(), copyright.end(), expected), copyright.end()) << expected;
    }

    const std::string zipped = ReadFile(Installed(std::string(kDocDir) + "/changelog.gz"));
    ASSERT_GE(zipped.size(), 10u);
    EXPECT_EQ(zipped.substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(zipped[3] & 0x08, 0) << "no file name in the header (gzip -n)";
    EXPECT_EQ(zipped.substr(4, 4), std::string(4, '\0')) << "no time stamp in the header (gzip -n)";
    Output unzip = RunTool({"gzip", "-dc", Installed(std::string(kDocDir) + "/changelog.gz")}, tmp.path());
    ASSERT_EQ(unzip.status, 0) << unzip.text;
    WriteFile(tmp / "changelog", unzip.text);
    if (FindTool("dpkg-parsechangelog").empty())
        GTEST_SKIP() << "dpkg-parsechangelog is not installed (Debian package dpkg-dev)";
    Output version = RunTool({"dpkg-parsechangelog", "-l", tmp / "changelog", "-S", "Version"}, tmp.path());
    EXPECT_EQ(version.status, 0) << version.text;
    EXPECT_EQ(Trimmed(version.text), Trimmed(Field("Version"))) << "the newest entry is this package";
}

// lintian, as a distributor runs it: nothing but what a vendor's package in /opt brings with it (the
// program folder there, and its configuration a conffile outside /etc).
TEST_F(InstalledPackage, LintianFindsOnlyWhatAPackageInOptMust)
{
    if (FindTool("lintian").empty())
        GTEST_SKIP() << "lintian is not installed (Debian package lintian)";
    Output lint = RunTool({"lintian", "--fail-on", "none", "--tag-display-limit", "0", package}, tmp.path());
    ASSERT_EQ(lint.status, 0) << lint.text;
    const std::set<std::string> allowed = {"dir-or-file-in-opt", "non-etc-file-marked-as-conffile"};
    std::set<std::string> tags;
    const std::string prefix = ": zarnpatch: ";
    for (const std::string& line : Lines(lint.text)) {
        if (line.size() < 2 || line[1] != ':' || line.compare(1, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = line.substr(1 + prefix.size());
        tags.insert(rest.substr(0, rest.find(' ')));
    }
    EXPECT_TRUE(tags.count("dir-or-file-in-opt")) << "lintian looked at the package:\n" << lint.text;
    std::set<std::string> others;
    std::set_difference(tags.begin(), tags.end(), allowed.begin(), allowed.end(),
                        std::inserter(others, others.begin()));
    EXPECT_EQ(others, std::set<std::string>()) << lint.text;
}

// A player's own install (cmake --install --prefix ~/.local) from the package's build: the same files, all
// under the prefix, naming the program where it went.
TEST_F(InstalledPackage, UserInstallLaysOutTheSameUnderItsPrefix)
{
    if (!Exists(std::string(ZARN_PACKAGE_DIR) + "/cmake_install.cmake"))
        GTEST_SKIP() << "no package build folder in " << ZARN_PACKAGE_DIR;
    const std::string prefix = tmp / "home/.local";
    // Stripped as the package's programs are, so that they compare byte for byte.
    Output install = RunTool({CMAKE_PROGRAM, "--install", ZARN_PACKAGE_DIR, "--prefix", prefix, "--strip"}, tmp.path());
    ASSERT_EQ(install.status, 0) << install.text;

    const std::string program = prefix + "/share/corvath/zarn/zarnpatch";
    std::set<std::string> expected;
    std::set<std::string> files;
    for (const std::string& name : FilesUnder(root)) {
        std::string path = "/" + name;
        if (path.rfind(kProgramDir, 0) == 0)
            path = "/share/corvath/zarn" + path.substr(strlen(kProgramDir));
        else if (path.rfind("/usr/", 0) == 0)
            path = path.substr(4);
        expected.insert(path);
    }
    for (const std::string& name : FilesUnder(prefix))
        files.insert("/" + name);
    EXPECT_EQ(files, expected);
    const std::string entry = ReadFile(prefix + "/share/applications/" + AppId() + ".desktop");
    EXPECT_EQ(DesktopValue(entry, "Exec"), program);
    EXPECT_NE(ReadFile(prefix + "/share/polkit-1/actions/" + AppId() + ".patch.policy").find(">" + program + "<"),
              std::string::npos);
    EXPECT_EQ(ReadFile(program), ReadFile(Installed(kProgram)));
}

TEST_F(InstalledPackage, PatchingProcessUpdatesTheGameInTheInstalledFolder)
{
    RuntimeDir runtime;
    const Tree one = {{"zarn.exe", Noise(30000, 1)}, {"data/level.dat", Noise(20000, 2)}, {"readme.txt", "One.\n"}};
    Tree two = one;
    two["zarn.exe"].replace(400, 11, "version two");
    two["data/added.dat"] = Noise(6000, 3);
    two["readme.txt"] = "Two.\n";
    two.erase("data/level.dat");
    WriteTree(tmp / "v1", one);
    WriteTree(tmp / "v2", two);
    PatchServer server;
    PatchServerOptions options;
    options.versions = {{"1", tmp / "v1", ""}, {"2", tmp / "v2", ""}};
    ASSERT_TRUE(server.Build(options, tmp / "server"));

    // The game at version one in the program folder, as the shipped configuration keeps it, with that
    // configuration's depot pointed at the loopback server.
    const std::string folder = Installed(kProgramDir);
    const std::string zarnpatch = ReadFile(Installed(kProgram));
    WriteTree(folder, one);
    WriteFile(folder + "/manifest.txt", server.Body("1/1.manifest"));
    WriteFile(folder + "/zarnpatch.xml", "<Config><Depots><Depot Name=\"Live\"><LocalDir>.\\</LocalDir>"
                                         "<ApplyDir>.\\New</ApplyDir><DownloadDir>.\\Download</DownloadDir>"
                                         "<OldDir>.\\Old</OldDir><RemoteUrl>" + server.RemoteUrl() +
                                         "</RemoteUrl></Depot></Depots></Config>");

    RecordingCallbacks callbacks;
    HLX::PatchingDirector director(&callbacks);
    HLX::PatchRunner runner(&director);
    runner.SetMode(HLX::PatchRunner::MODE_PATCH);
    runner.SetDepotName("Live");
    runner.SetProgramPath(Installed(kProgram));
    runner.start();
    ASSERT_TRUE(runner.wait(QDeadlineTimer(kRunMs)));
    EXPECT_EQ(callbacks.Results(), std::vector<int32_t>{10});
    EXPECT_TRUE(callbacks.Errors().empty());

    for (const auto& [name, bytes] : two)
        EXPECT_EQ(ReadFile(folder + "/" + name), bytes) << name;
    EXPECT_FALSE(Exists(folder + "/data/level.dat"));
    EXPECT_EQ(ReadFile(Installed(kProgram)), zarnpatch) << "the program beside the game is left alone";
}

TEST_F(InstalledPackage, UpdaterOpensItsWindowAndHandsTheDownloadToTheDesktop)
{
    RuntimeDir runtime;
    LoopbackServer web;
    ASSERT_TRUE(web.ok());
    const std::string installer(300000, 'i');
    web.SetBody("/patcher/zarnpatch.deb", installer);

    // The installed updater with a loopback URL built in.
    const std::string renewer = Installed(std::string(kProgramDir) + "/renewer");
    WriteFile(tmp / "url.bin", web.Url("/patcher/zarnpatch.deb"));
    Output set = RunTool({OBJCOPY_PROGRAM, "--update-section", ".rsrc.103=" + (tmp / "url.bin"), renewer}, tmp.path());
    ASSERT_EQ(set.status, 0) << set.text;

    MakeDirs(tmp / "bin");
    renewertest::WriteScript(tmp / "bin/xdg-open", "printf '%s' \"$1\" > \"$(dirname \"$0\")/opened\"");
    renewertest::NoProxyEnvironment noProxy;
    Output run = RunTool({renewer}, tmp.path(),
                     {"PATH=" + (tmp / "bin") + ":/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen",
                      "XDG_CACHE_HOME=" + (tmp / "cache")});
    EXPECT_EQ(run.status, 0) << run.text;
    EXPECT_EQ(run.text.find("display"), std::string::npos) << run.text;
    const std::string downloaded = std::filesystem::canonical(Installed(kProgramDir)).string() + "/zarnpatch.deb";
    EXPECT_EQ(ReadFile(tmp / "bin/opened"), downloaded);
    EXPECT_EQ(ReadFile(downloaded), installer);
}

// The package installed into this system as an administrator installs it (apt-get, so into the real /opt and
// /usr/share), and purged again at the end whatever happened. Runs as root, one at a time on the machine, and
// only where neither the package nor its vendor folder is there already: those are not the test's to remove.
// ZARN_NO_SYSTEM_INSTALL (set, not empty, not 0) keeps it out of the system.
class SystemPackage : public InstalledPackage {
protected:
    static constexpr const char* kVendorDir = "/opt/corvath";

    void SetUp() override
    {
        const char* leaveAlone = getenv("ZARN_NO_SYSTEM_INSTALL");
        if (leaveAlone && *leaveAlone && strcmp(leaveAlone, "0") != 0)
            GTEST_SKIP() << "ZARN_NO_SYSTEM_INSTALL is set: the package is not installed into this system";
        InstalledPackage::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (geteuid() != 0)
            GTEST_SKIP() << "installing a package into the system needs root";
        if (FindTool("apt-get").empty() || FindTool("dpkg-query").empty())
            GTEST_SKIP() << "apt-get or dpkg-query is missing";
        m_lock = open("/run/zarnpatch-package-test.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ASSERT_GE(m_lock, 0) << strerror(errno);
        ASSERT_EQ(flock(m_lock, LOCK_EX), 0) << strerror(errno);
        const std::string state = PackageState();
        if (Known(state))
            GTEST_SKIP() << "zarnpatch is on this system already (" << state << "): not the test's to remove";
        if (Exists(kVendorDir))
            GTEST_SKIP() << kVendorDir << " exists already: not the test's to change";
        // Nothing else may come with it: a test does not install the machine's dependencies.
        Output plan = Apt({"-s", "install", package});
        ASSERT_EQ(plan.status, 0) << plan.text;
        for (const std::string& line : Lines(plan.text)) {
            if (line.rfind("Inst ", 0) == 0 && line.rfind("Inst zarnpatch ", 0) != 0)
                GTEST_SKIP() << "the package's dependencies are not all installed: " << line;
        }
        m_installed = true;
    }

    void TearDown() override
    {
        if (m_installed) {
            if (Known(PackageState())) {
                Output purge = Apt({"purge", "zarnpatch"});
                EXPECT_EQ(purge.status, 0) << purge.text;
            }
            // The folder was not there before; what a step that failed half-way left in it goes too, once
            // dpkg no longer counts any of it as the package's.
            if (!Known(PackageState())) {
                std::error_code ec;
                std::filesystem::remove_all(kVendorDir, ec);
            }
        }
        if (m_lock >= 0)
            close(m_lock);
    }

    // dpkg's word for the package's state ("installed", "config-files", ...); empty when dpkg never knew it.
    std::string PackageState()
    {
        Output query = RunTool({"dpkg-query", "-W", "-f=${db:Status-Status}", "zarnpatch"}, tmp.path());
        return query.status == 0 ? Trimmed(query.text) : std::string();
    }
    // True when dpkg holds anything of the package, if only its configuration.
    static bool Known(const std::string& state) { return !state.empty() && state != "not-installed"; }

    Output Apt(const std::vector<std::string>& args)
    {
        std::vector<std::string> command = {
            "apt-get", "-y", "-q", "--no-install-recommends", "-o", "DPkg::Lock::Timeout=300"};
        command.insert(command.end(), args.begin(), args.end());
        return RunTool(command, tmp.path(), {"DEBIAN_FRONTEND=noninteractive"});
    }

    bool m_installed = false;
    int m_lock = -1;
};

TEST_F(SystemPackage, KeepsTheAdministratorsConfigurationUntilPurged)
{
    Output install = Apt({"install", package});
    ASSERT_EQ(install.status, 0) << install.text;
    ASSERT_EQ(PackageState(), "installed");
    const std::string shipped = ReadFile(kConfiguration);
    ASSERT_FALSE(shipped.empty());

    // The administrator points the game at a mirror of the patch server.
    const std::string remote = "https://patch.corvath.com/";
    const size_t at = shipped.find(remote);
    ASSERT_NE(at, std::string::npos) << shipped;
    std::string edited = shipped;
    edited.replace(at, remote.size(), "https://mirror.example.org/");
    WriteFile(kConfiguration, edited);

    // A reinstall is what every upgrade does to an unchanged shipped file.
    Output reinstall = Apt({"install", "--reinstall", package});
    ASSERT_EQ(reinstall.status, 0) << reinstall.text;
    EXPECT_EQ(ReadFile(kConfiguration), edited) << "the reinstall replaced the administrator's configuration";
    EXPECT_EQ(ModeOf(kConfiguration), 0644u) << "the patching process trusts it as root's alone";

    Output remove = Apt({"remove", "zarnpatch"});
    ASSERT_EQ(remove.status, 0) << remove.text;
    EXPECT_FALSE(Exists(kProgram));
    EXPECT_EQ(ReadFile(kConfiguration), edited) << "a removal keeps the configuration";
    EXPECT_EQ(PackageState(), "config-files");

    Output purge = Apt({"purge", "zarnpatch"});
    ASSERT_EQ(purge.status, 0) << purge.text;
    EXPECT_FALSE(Exists(kConfiguration)) << "a purge removes it";
    EXPECT_FALSE(Exists(kProgramDir)) << "and the program folder it leaves empty";
}

} // namespace
