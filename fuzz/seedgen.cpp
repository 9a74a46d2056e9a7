// Writes the seed corpora of the fuzz targets, one folder per target below the folder given, with
// the project's own writers: manifests, patch information, bundle parts, xdelta3's listing, pipe
// messages, a provider file, a registry hive, and XML nested just beyond the limit behind markup
// that hides it from any scan but one that ends each node where the parser does.
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bundle.h"
#include "manifest.h"
#include "patchinfo.h"
#include "quickmendui/patching/pipeprotocol.h"
#include "platform/registrystore.h"
#include "platform/spawn.h"
#include "produce/patchinfo_build.h"
#include "support/deepxml.h"
#include "support/pebuilder.h"
#include "xml/xmltext.h"

namespace {

std::string g_out;
std::string g_work;
int g_failures = 0;

void Fail(const std::string& what)
{
    fprintf(stderr, "seed generator: %s\n", what.c_str());
    g_failures++;
}

void MakeDir(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        Fail("cannot create " + path);
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.good())
        Fail("cannot write " + path);
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string Seed(const std::string& target, const std::string& name)
{
    MakeDir(g_out + "/" + target);
    return g_out + "/" + target + "/" + name;
}

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

// Two versions of a small tree: a changed file, an unchanged one in a folder, one removed, one added.
void WriteTrees()
{
    MakeDir(g_work + "/old");
    MakeDir(g_work + "/old/dir");
    MakeDir(g_work + "/new");
    MakeDir(g_work + "/new/dir");
    std::string text = Repeat("The planes of Kethra turn slowly.\n", 40);
    Write(g_work + "/old/a.txt", text);
    Write(g_work + "/new/a.txt", text.substr(0, 500) + "A new line in the middle.\n" + text.substr(500));
    std::string binary;
    for (int i = 0; i < 300; i++)
        binary.push_back(char(i * 7));
    Write(g_work + "/old/dir/b.bin", binary);
    Write(g_work + "/new/dir/b.bin", binary);
    Write(g_work + "/old/gone.txt", "removed in version 2\n");
    Write(g_work + "/new/added.txt", "added in version 2\n");
}

bool BuildManifest(const char* dir, const char* version, HLX::Manifest& manifest)
{
    manifest.SetRootDir((g_work + "/" + dir).c_str());
    manifest.SetVersion(version);
    return manifest.Build("", false, nullptr);
}

std::string ManifestText(const HLX::Manifest& manifest)
{
    FILE* file = tmpfile();
    std::string text;
    if (file && manifest.WriteTo(file)) {
        rewind(file);
        char block[4096];
        size_t n;
        while ((n = fread(block, 1, sizeof block, file)) > 0)
            text.append(block, n);
    } else {
        Fail("cannot write a manifest");
    }
    if (file)
        fclose(file);
    return text;
}

void WritePatchSeeds()
{
    HLX::Manifest oldManifest, newManifest;
    if (!BuildManifest("old", "1.0", oldManifest) || !BuildManifest("new", "1.1", newManifest)) {
        Fail("cannot hash the trees");
        return;
    }
    std::string oldText = ManifestText(oldManifest);
    Write(Seed("manifest", "one.manifest"), oldText);
    Write(Seed("manifest", "recovery.manifest"), oldText + ManifestText(newManifest));

    HLX::PatchInfo patch;
    if (!patch.CreateFromManifests((g_work + "/old").c_str(), oldManifest, (g_work + "/new").c_str(), newManifest) ||
        !HLX::WritePatchInfo(patch, Seed("patchinfo", "update.patch").c_str())) {
        Fail("cannot build the patch information");
        return;
    }

    HLX::Bundle bundle;
    bundle.SetName("update.bundle");
    bundle.SetBundleDirectory((g_out + "/bundle").c_str());
    bundle.SetSourceDirectory((g_work + "/new").c_str());
    Seed("bundle", "");
    if (!bundle.AddPatchInfo(patch) || !bundle.SaveNewParts())
        Fail("cannot write the bundle parts");
}

void WriteXdeltaSeed()
{
    std::string delta = g_work + "/a.delta";
    std::string oldFile = g_work + "/old/a.txt", newFile = g_work + "/new/a.txt";
    const char* encode[] = {"xdelta3", "-e", "-0", "-f", "-s", oldFile.c_str(), newFile.c_str(), delta.c_str(), nullptr};
    if (!HLX::RunProgram(encode, nullptr, nullptr)) {
        Fail("xdelta3 cannot encode");
        return;
    }
    const char* print[] = {"xdelta3", "printdelta", delta.c_str(), nullptr};
    HLX::SpawnedProcess listing;
    if (listing.Start(print, true) != 0) {
        Fail("xdelta3 cannot list");
        return;
    }
    std::string text;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, listing.Output())) > 0)
        text.append(block, n);
    int status = -1;
    if (!listing.Wait(&status) || status != 0)
        Fail("xdelta3 cannot list");
    Write(Seed("xdelta", "listing.txt"), text);
}

// Pipe seeds: a mode byte (0 a message, 1 a reply, 2 values to build), then the bytes.
void WritePipeSeeds()
{
    uint8_t buffer[HLX::PIPE_MESSAGE_SIZE];
    auto save = [&](const char* name, uint8_t mode, uint32_t length) {
        std::string bytes(1, char(mode));
        bytes.append(reinterpret_cast<const char*>(buffer), length);
        Write(Seed("pipe", name), bytes);
    };
    save("log", 0, HLX::BuildTextMessage(buffer, sizeof buffer, HLX::PIPE_MESSAGE_LOG, "Downloading 3 files"));
    save("error", 0, HLX::BuildTextMessage(buffer, sizeof buffer, HLX::PIPE_MESSAGE_ERROR, "Disk full"));
    save("lowdisk", 0, HLX::BuildLowDiskSpaceMessage(buffer, sizeof buffer, 1u << 30, 1u << 20));
    HLX::ProgressInfo info;
    info.percent = 42.5;
    info.rate = 1e6;
    info.secondsLeft = 90;
    info.bytesDone = 425;
    info.bytesTotal = 1000;
    save("progress", 0, HLX::BuildProgressMessage(buffer, sizeof buffer, info));
    save("phase", 0, HLX::BuildValueMessage(buffer, sizeof buffer, HLX::PIPE_MESSAGE_PHASE, 3));
    save("finished", 0, HLX::BuildValueMessage(buffer, sizeof buffer, HLX::PIPE_MESSAGE_FINISHED, 102));
    save("cancel", 1, HLX::BuildCancelReply(buffer, sizeof buffer));
    save("cookie", 1, HLX::BuildNewCookieReply(buffer, sizeof buffer, "session=abc; expires=1893456000"));

    std::string values("\x02\x40\x00\x07\x00\x00\x00", 7);
    values.append("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    values.append(reinterpret_cast<const char*>(&info), sizeof info);
    values.append("session=abc; expires=1893456000");
    Write(Seed("pipe", "values"), values);
}

void WriteProviderSeeds()
{
    std::string gdf =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<GameDefinitionFile xmlns=\"urn:zarn:GameDescription.v1\">\n"
        "  <GameDefinition gameID=\"{5B1DC3A2-7E44-4F0B-9C1D-2A6E8F3B7C90}\">\n"
        "    <Name>Zarn</Name><Description>An online world</Description><ReleaseDate>2026-01-15</ReleaseDate>\n"
        "    <Genres><Genre>Role playing</Genre></Genres>\n"
        "    <WindowsSystemPerformanceRating minimum=\"3\" recommended=\"5\"/>\n"
        "    <Developers><Developer URI=\"https://corvath.example/\">Corvath</Developer></Developers>\n"
        "    <Publishers><Publisher>Corvath</Publisher></Publishers>\n"
        "    <ExtendedProperties><GameTasks><Play><Primary><FileTask path=\"bin\\zarn.exe\"/></Primary></Play>"
        "</GameTasks></ExtendedProperties>\n"
        "  </GameDefinition>\n"
        "</GameDefinitionFile>\n";
    Write(Seed("peresource", "gdf.xml"), gdf);
    Write(Seed("peresource", "provider32.dll"),
          zarntest::PeBuilder().Add("DATA", "__GDF_XML", gdf).Add("DATA", "__GDF_THUMBNAIL", "thumb").Build());
    Write(Seed("peresource", "provider64.dll"),
          zarntest::PeBuilder().Wide(true).Add("DATA", "__GDF_XML", zarntest::Utf16Le(gdf, true)).Add("#10", "#1", "x").Build());
}

// Each in the three XML readers' form: the configuration, the login reply and the game definition,
// as a text and once inside a provider file.
void WriteDeepXmlSeeds()
{
    int n = 0;
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts(HLX::kMaxXmlNesting + 4)) {
        std::string name = "deep" + std::to_string(n++);
        Write(Seed("config", name + ".xml"), c.text);
        Write(Seed("login", name + ".txt"), "OK 1\n" + c.text);
        Write(Seed("peresource", name + ".xml"), c.text);
    }
    Write(Seed("peresource", "deep.dll"),
          zarntest::PeBuilder().Add("DATA", "__GDF_XML", zarntest::DeepXmlTexts(HLX::kMaxXmlNesting + 4)[0].text).Build());
}

void WriteRegistrySeed()
{
    std::string root = g_work + "/registry";
    HLX::RegStoreSetRoot(root);
    if (HLX::RegStoreCreateKey(HLX::RegHiveCurrentUser, L"Software\\Zarn") != 0 ||
        HLX::RegStoreSetString(HLX::RegHiveCurrentUser, L"Software\\Zarn", L"InstallPath", L"C:\\Games\\Zarn") != 0 ||
        HLX::RegStoreSetString(HLX::RegHiveCurrentUser, L"Software\\Zarn", L"Odd=Name", L"100%\n\x00e9") != 0 ||
        HLX::RegStoreCreateKey(HLX::RegHiveCurrentUser, L"Software\\Other\\Deep") != 0) {
        Fail("cannot write the registry hive");
        return;
    }
    Write(Seed("registry", "hive.reg"), Read(root + "/HKEY_CURRENT_USER.reg"));
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    remove(path);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    MakeDir(g_out);
    char work[] = "/tmp/zarnseeds.XXXXXX";
    if (!mkdtemp(work)) {
        perror("mkdtemp");
        return 1;
    }
    g_work = work;

    WriteTrees();
    WritePatchSeeds();
    WriteXdeltaSeed();
    WritePipeSeeds();
    WriteProviderSeeds();
    WriteRegistrySeed();
    WriteDeepXmlSeeds();

    nftw(g_work.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    return g_failures == 0 ? 0 : 1;
}
