// The nesting limit of every reader of XML from outside, as a stated number: a document 256 elements
// deep is read, one of 257 is refused. The configuration (the launcher's and the engine's reading of
// it), the login reply and the game definition.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "depotconfig.h"
#include "quickmendui/config/config.h"
#include "quickmendui/gameux/GDFParse.h"
#include "quickmendui/login/authclient.h"
#include "support/deepxml.h"
#include "support/loopbackserver.h"
#include "support/pebuilder.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

using zarntest::NestedElements;

// Each reader gets a valid document of its kind whose deepest element is depth levels down (its root
// is level 1), and says whether it read the document.
struct Reader {
    const char* what;
    std::function<bool(int depth)> reads;
};

std::string ConfigText(int depth)
{
    return "<Config><Depots><Depot Name=\"Only\"/></Depots>" + NestedElements(depth - 1) + "</Config>";
}

bool LauncherReads(int depth)
{
    LauncherConfig config;
    return LoadConfigString(ConfigText(depth).c_str(), config) && config.depots.size() == 1;
}

bool EngineReads(int depth)
{
    DepotList depots;
    return depots.LoadString(ConfigText(depth).c_str()) && depots.size() == 1;
}

bool LoginReads(int depth)
{
    zarntest::LoopbackServer server;
    EXPECT_TRUE(server.ok());
    zarntest::Route reply;
    reply.body = "OK 1\n<authInfo><ticket expirationDate=\"2030-05-01T12:00:00Z\"/>" + NestedElements(depth - 1) +
                 "</authInfo>";
    server.SetRoute("/auth", reply);
    AuthClient client;
    client.SetUsername("player");
    client.SetPassword("secret");
    client.SetAuthUrl(server.Url().c_str());
    return client.Login() == AUTH_OK && client.GetTokenExpiration().isValid();
}

bool GameDefinitionReads(int depth)
{
    zarntest::TempDir dir;
    const std::string gdf = "<?xml version=\"1.0\" encoding=\"utf-8\"?><GameDefinitionFile><GameDefinition "
                            "gameID=\"{5B1DC3A2-7E44-4F0B-9C1D-2A6E8F3B7C90}\"><Name>Zarn</Name></GameDefinition>" +
                            NestedElements(depth - 1) + "</GameDefinitionFile>";
    zarntest::WriteFile(dir / "provider.dll", zarntest::PeBuilder().Add("DATA", "__GDF_XML", gdf).Build());
    const std::string path = dir / "provider.dll";
    const std::wstring widePath(path.begin(), path.end());
    GDFParse definition;
    wchar_t name[16] = L"";
    return definition.LoadFromBinary(widePath.c_str()) == S_OK && definition.GetName(name, 16) == S_OK &&
           std::wstring(name) == L"Zarn";
}

TEST(XmlReaders, ReadTwoHundredFiftySixLevelsAndRefuseOneMore)
{
    const Reader readers[] = {
        {"launcher configuration", LauncherReads},
        {"engine configuration", EngineReads},
        {"login reply", LoginReads},
        {"game definition", GameDefinitionReads},
    };
    const struct {
        int depth;
        bool read;
    } depths[] = {{256, true}, {257, false}};
    for (const Reader& reader : readers) {
        for (const auto& d : depths) {
            SCOPED_TRACE(std::string(reader.what) + " " + std::to_string(d.depth) + " levels deep");
            EXPECT_EQ(reader.reads(d.depth), d.read);
        }
    }
}

} // namespace
