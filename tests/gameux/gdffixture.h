#pragma once
// Game definitions, provider files and a private set of XDG folders for the registration tests.
#include "support/pebuilder.h"
#include "support/tempdir.h"

#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace gameuxtest {

const char kDocumentsId[] = "{FDD39AD0-238F-46AF-ADB4-6C85480369C7}";

// Play tasks: the primary one and the markup of further play tasks; support tasks likewise.
inline std::string Gdf(const std::string& playTasks, const std::string& supportTasks,
                       const std::string& rootAttributes = "xmlns=\"urn:zarn:GameDescription.v1\"")
{
    std::string tasks;
    if (!playTasks.empty())
        tasks += "<Play>" + playTasks + "</Play>";
    if (!supportTasks.empty())
        tasks += "<Support>" + supportTasks + "</Support>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<GameDefinitionFile " + rootAttributes + ">\n"
           "  <GameDefinition gameID=\"{5B1DC3A2-7E44-4F0B-9C1D-2A6E8F3B7C90}\">\n"
           "    <Name>Zarn: Planes of Kethra</Name>\n"
           "    <Description>An online world &amp; its planes</Description>\n"
           "    <ReleaseDate>2026-01-15</ReleaseDate>\n"
           "    <Genres><Genre>Role playing</Genre><Genre>Online</Genre></Genres>\n"
           "    <WindowsSystemPerformanceRating minimum=\"3\" recommended=\"5\"/>\n"
           "    <Developers><Developer URI=\"https://corvath.example/\">Corvath Studio</Developer></Developers>\n"
           "    <Publishers><Publisher>Corvath</Publisher></Publishers>\n"
           "    <ExtendedProperties><GameTasks>" + tasks + "</GameTasks></ExtendedProperties>\n"
           "  </GameDefinition>\n"
           "</GameDefinitionFile>\n";
}

inline std::string PrimaryPlay() { return "<Primary><FileTask path=\"bin\\zarn.exe\" arguments=\"-launcher\"/></Primary>"; }

// The definition of a complete game: two play tasks, a web and a document support task.
inline std::string FullGdf()
{
    return Gdf(PrimaryPlay() + "<Task index=\"1\" name=\"Safe Mode\"><FileTask path=\"bin\\zarn.exe\" arguments=\"-safe 100%\"/></Task>",
               "<Task index=\"0\" name=\"Website\"><URLTask Link=\"https://zarn.example/\"/></Task>"
               "<Task index=\"1\" name=\"Manual\"><FileTask path=\"manual.pdf\" baseKnownFolderID=\"" +
                   std::string(kDocumentsId) + "\"/></Task>");
}

inline std::string WriteProvider(const std::string& path, const std::string& gdf)
{
    zarntest::WriteFile(path, zarntest::PeBuilder().Add("DATA", "__GDF_XML", gdf).Add("DATA", "__GDF_THUMBNAIL", "thumb").Build());
    return path;
}

// HOME, XDG_DATA_HOME, XDG_DATA_DIRS and XDG_CONFIG_HOME below a temporary folder while it lives.
class XdgFolders {
public:
    XdgFolders()
    {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
        zarntest::MakeDirs(m_dir / "home");
        setenv("HOME", (m_dir / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (m_dir / "common" + ":/usr/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
    }
    ~XdgFolders()
    {
        for (size_t i = 0; i < std::size(kNames); i++) {
            if (m_saved[i])
                setenv(kNames[i], m_saved[i]->c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    const zarntest::TempDir& dir() const { return m_dir; }

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"};
    zarntest::TempDir m_dir;
    std::vector<std::optional<std::string>> m_saved;
};

} // namespace gameuxtest
