// The configuration XML: settings keys, regions, depots, and where the text comes from.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "quickmendui/config/config.h"
#include "support/deepxml.h"
#include "support/tempdir.h"

using namespace HLX;

namespace {

// A document that sets every settings key the loader reads: two depots, the second only marking
// Hidden, and five Region entries covering a repeated name (EU), an empty Depot attribute (Asia)
// and a missing Name. FullDocument expects only EU to Test and US to Test to remain, so the Asia
// and nameless entries must be dropped and the later EU must win.
const char kFull[] =
    "<?xml version=\"1.0\"?>\n"
    "<Config>\n"
    "  <Depots>\n"
    "    <Depot Name=\"Live\"><DisplayName>Live server</DisplayName><LocalDir>C:\\Zarn</LocalDir></Depot>\n"
    "    <Depot Name=\"Test\"><Hidden>1</Hidden></Depot>\n"
    "  </Depots>\n"
    "  <Settings>\n"
    "    <DefaultDepot>Live</DefaultDepot>\n"
    "    <SimpleInterface>2</SimpleInterface>\n"
    "    <PatcherVersionURL>https://example.invalid/patcher/version.txt</PatcherVersionURL>\n"
    "    <SelfUpdateExe>renewer</SelfUpdateExe>\n"
    "    <AdUrl>https://example.invalid/ad</AdUrl>\n"
    "    <Region Name=\"EU\" Depot=\"Live\"/>\n"
    "    <Region Name=\"US\" Depot=\"Test\"/>\n"
    "    <Region Name=\"EU\" Depot=\"Test\"/>\n"
    "    <Region Name=\"Asia\" Depot=\"\"/>\n"
    "    <Region Depot=\"Live\"/>\n"
    "  </Settings>\n"
    "</Config>\n";

using zarntest::InFolder;

} // namespace

TEST(LauncherConfig, FullDocument)
{
    LauncherConfig config;
    ASSERT_TRUE(LoadConfigString(kFull, config));
    // ASSERT rather than EXPECT, because the depot indexing below would read past the vector if
    // the count were wrong.
    ASSERT_EQ(config.depots.size(), 2u);
    EXPECT_STREQ(config.depots[0].Name.c_str(), "Live");
    EXPECT_STREQ(config.depots[0].LocalDir.c_str(), "C:\\Zarn");
    EXPECT_TRUE(config.depots[1].Hidden);
    EXPECT_EQ(config.defaultDepot, "Live");
    // SimpleInterface holds 2 in kFull, so any nonzero number counts as true, not only 1.
    EXPECT_TRUE(config.simpleInterface);
    EXPECT_EQ(config.patcherVersionUrl, "https://example.invalid/patcher/version.txt");
    EXPECT_EQ(config.selfUpdateExe, "renewer");
    EXPECT_EQ(config.adUrl, "https://example.invalid/ad");
    // A later region of the same name replaces the earlier; incomplete regions do not count.
    QMap<QString, QString> regions;
    // QMap equality compares keys and values, so a kept Asia entry with an empty depot, or EU
    // still mapped to Live, fails the comparison.
    regions.insert("EU", "Test");
    regions.insert("US", "Test");
    EXPECT_EQ(config.regions, regions);
}

TEST(LauncherConfig, MissingPartsTakeTheirDefaults)
{
    // Each case gives the expected load result, depot count and simpleInterface; every other field
    // is checked against its default in the loop, so a case passes only if the loader leaves those
    // fields alone.
    struct Case {
        const char* what;
        const char* xml;
        bool result;
        size_t depots;
        bool simple;
    };
    // Every case still loads successfully: another root element, keys written as attributes, a
    // SimpleInterface that is not a number and empty elements are ignored rather than rejected.
    const Case cases[] = {
        {"no settings", "<Config><Depots><Depot Name=\"A\"/></Depots></Config>", true, 1, false},
        {"no depots", "<Config><Settings><SimpleInterface>1</SimpleInterface></Settings></Config>", true, 0, true},
        {"empty config", "<Config/>", true, 0, false},
        {"other root", "<Other><Settings><AdUrl>x</AdUrl></Settings></Other>", true, 0, false},
        {"simple not a number", "<Config><Settings><SimpleInterface>yes</SimpleInterface></Settings></Config>",
         true, 0, false},
        {"keys as attributes are not seen", "<Config><Settings AdUrl=\"x\" DefaultDepot=\"A\"/></Config>", true, 0,
         false},
        {"empty elements", "<Config><Settings><AdUrl/><DefaultDepot></DefaultDepot></Settings></Config>", true, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh config for each case, so the defaults are checked on an object never loaded
        // before and no case sees values from the previous one.
        LauncherConfig config;
        EXPECT_EQ(LoadConfigString(c.xml, config), c.result);
        EXPECT_EQ(config.depots.size(), c.depots);
        EXPECT_EQ(config.simpleInterface, c.simple);
        // The default depot is the text "0", not an empty string; the "simple not a number" case
        // expects false, so text such as "yes" reads as zero.
        EXPECT_EQ(config.defaultDepot, "0");
        EXPECT_EQ(config.adUrl, "");
        EXPECT_EQ(config.patcherVersionUrl, "");
        EXPECT_EQ(config.selfUpdateExe, "");
        EXPECT_TRUE(config.regions.isEmpty());
    }
}

TEST(LauncherConfig, ParseErrorLeavesThePreviousConfigurationUnchanged)
{
    LauncherConfig config;
    ASSERT_TRUE(LoadConfigString(kFull, config));
    // The empty text, an unclosed document, stray text and a mismatched end tag all fail to parse;
    // each time the depots, default depot and regions from kFull must be unchanged, so the config
    // may only be replaced after a successful parse.
    for (const char* broken : {"", "<Config><Settings>", "not xml at all <", "<Config></Other>"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(LoadConfigString(broken, config));
        EXPECT_EQ(config.depots.size(), 2u);
        EXPECT_EQ(config.defaultDepot, "Live");
        EXPECT_EQ(config.regions.size(), 2);
    }
    // A null pointer also returns false without touching the config, and adUrl keeps the value
    // kFull gave it.
    EXPECT_FALSE(LoadConfigString(nullptr, config));
    EXPECT_EQ(config.adUrl, "https://example.invalid/ad");
}

// The parser recurses once per level: a configuration nested that deep must be refused, not bring
// down the launcher or the patching process that reads it.
TEST(LauncherConfig, NestingBeyondTheLimitIsRefused)
{
    LauncherConfig config;
    ASSERT_TRUE(LoadConfigString(kFull, config));
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts()) {
        SCOPED_TRACE(c.what);
        // DeepXmlTexts yields texts nested past the limit; both the launcher loader and
        // DepotList::LoadString must refuse them, the first keeping its earlier two depots and the
        // second staying empty.
        EXPECT_FALSE(LoadConfigString(c.text.c_str(), config));
        EXPECT_EQ(config.depots.size(), 2u);
        DepotList depots;
        EXPECT_FALSE(depots.LoadString(c.text.c_str()));
        EXPECT_TRUE(depots.empty());
    }
}

// A text that ends inside a UTF-8 character: the parser must stop at its end, never read what
// lies behind it in memory as more of the document.
TEST(LauncherConfig, NothingPastTheEndOfTheTextIsRead)
{
    // The literal ends on the byte 0xD9, which opens a two-byte UTF-8 sequence, followed by a NUL;
    // c_str() gives the loader only the text up to that NUL, so the closing tags after it must not
    // complete the document, and loading fails with adUrl still empty.
    std::string buffer = std::string("<?xml version=\"1.0\"?><Config><Settings><AdUrl>x\xd9") + '\0' +
                         "</AdUrl></Settings></Config>";
    LauncherConfig config;
    EXPECT_FALSE(LoadConfigString(buffer.c_str(), config));
    EXPECT_TRUE(config.adUrl.isEmpty());
}

TEST(LauncherConfig, LoadingAgainReplacesInsteadOfAppending)
{
    LauncherConfig config;
    ASSERT_TRUE(LoadConfigString(kFull, config));
    // This second document has no Settings, so simpleInterface and regions falling back to their
    // defaults shows that each load starts from a cleared config instead of merging into the last
    // one.
    ASSERT_TRUE(LoadConfigString("<Config><Depots><Depot Name=\"Only\"/></Depots></Config>", config));
    ASSERT_EQ(config.depots.size(), 1u);
    EXPECT_STREQ(config.depots[0].Name.c_str(), "Only");
    EXPECT_FALSE(config.simpleInterface);
    EXPECT_TRUE(config.regions.isEmpty());
}

TEST(LauncherConfig, ChildTextNeedsATextFirstChild)
{
    TiXmlDocument document;
    // A holds text, B starts with an element, D is empty and E has a comment before its text. Only
    // A yields its text, so ChildText uses the first child only when it is text and does not skip
    // a comment to reach later text.
    document.Parse("<S><A>text</A><B><C>x</C></B><D/><E><!--c-->late</E></S>");
    ASSERT_FALSE(document.Error());
    const TiXmlElement* root = document.RootElement();
    EXPECT_STREQ(ChildText(root, "A", "f"), "text");
    EXPECT_STREQ(ChildText(root, "B", "f"), "f");
    EXPECT_STREQ(ChildText(root, "D", "f"), "f");
    EXPECT_STREQ(ChildText(root, "E", "f"), "f");
    EXPECT_STREQ(ChildText(root, "Missing", "f"), "f");
    // A null parent element also returns the fallback.
    EXPECT_STREQ(ChildText(nullptr, "A", "f"), "f");
}

TEST(LauncherConfig, TextComesFromTheFileInTheCurrentFolder)
{
    zarntest::TempDir tmp;
    // The working folder is switched to the empty temporary folder, so the lookups below find no
    // configuration file until one is written.
    InFolder here(tmp.path());
    EXPECT_EQ(LoadConfigResource().size(), 0u); // this program carries none
    // With neither a built-in text nor a file, LoadConfigText returns an empty string rather than
    // failing.
    EXPECT_EQ(LoadConfigText().size(), 0u);
    zarntest::WriteFile(tmp / "zarnpatch.xml", kFull);
    // Once the file exists in the current folder, LoadConfigText returns its bytes unchanged.
    EXPECT_STREQ(LoadConfigText().c_str(), kFull);

    LauncherConfig config;
    EXPECT_TRUE(LoadConfigFile("zarnpatch.xml", config));
    EXPECT_EQ(config.depots.size(), 2u);
    // A missing file returns false and keeps the two depots loaded before.
    EXPECT_FALSE(LoadConfigFile("absent.xml", config));
    EXPECT_EQ(config.depots.size(), 2u);
}

TEST(LauncherConfig, FileTextEdgeCases)
{
    zarntest::TempDir tmp;
    zarntest::WriteFile(tmp / "empty.xml", "");
    zarntest::MakeDirs(tmp / "folder.xml");
    // The file holds a NUL between two bytes; the expected size of 3 shows LoadFileText reads by
    // byte count and does not stop at the NUL.
    zarntest::WriteFile(tmp / "nul.bin", std::string("a\0b", 3));
    // An empty file, a folder, a missing path and a null path all give an empty result instead of
    // an error.
    EXPECT_EQ(LoadFileText((tmp / "empty.xml").c_str()).size(), 0u);
    EXPECT_EQ(LoadFileText((tmp / "folder.xml").c_str()).size(), 0u);
    EXPECT_EQ(LoadFileText((tmp / "missing.xml").c_str()).size(), 0u);
    EXPECT_EQ(LoadFileText(nullptr).size(), 0u);
    EXPECT_EQ(LoadFileText((tmp / "nul.bin").c_str()).size(), 3u);
}

TEST(LauncherConfig, ShippingConfigurationHoldsItsDepot)
{
    LauncherConfig config;
    // ZARN_SHIPPING_CONFIG names the configuration file the program ships with; the checks below
    // pin each depot field and setting in it, so an edit to that file needs a matching edit here.
    ASSERT_TRUE(LoadConfigFile(ZARN_SHIPPING_CONFIG, config));
    ASSERT_EQ(config.depots.size(), 1u);
    const DepotConfig& depot = config.depots[0];
    EXPECT_STREQ(depot.Name.c_str(), "Zazovira-REV-Ozor-Iduvezu");
    EXPECT_STREQ(depot.DisplayName.c_str(), "Zazovira-REV-Ozor-Iduvezu");
    EXPECT_STREQ(depot.LocalDir.c_str(), ".\\");
    EXPECT_STREQ(depot.ApplyDir.c_str(), ".\\New");
    EXPECT_STREQ(depot.DownloadDir.c_str(), ".\\Download");
    EXPECT_STREQ(depot.OldDir.c_str(), ".\\Old");
    EXPECT_STREQ(depot.RemoteUrl.c_str(), "https://patch.corvath.com/ch1-live-client-patch");
    EXPECT_STREQ(depot.Executable.c_str(), ".\\zarn.exe");
    EXPECT_STREQ(depot.Arguments.c_str(), "-u {username} -k {token} -l {language} -s game.corvath.com:6900");
    EXPECT_STREQ(depot.AuthUrl.c_str(), "https://auth.corvath.com/");
    EXPECT_STREQ(depot.ManifestName.c_str(), "manifest.txt");
    EXPECT_STREQ(depot.VersionsName.c_str(), "public/ch1-beta.txt");
    EXPECT_STREQ(depot.AnnouncementUrl.c_str(), "https://status.corvath.com/ch1-status/beta-status/status.html");
    EXPECT_TRUE(depot.PatchAuthentication);
    EXPECT_TRUE(depot.GameAuthentication);
    EXPECT_FALSE(depot.Renewer);
    EXPECT_FALSE(depot.Hidden);
    EXPECT_FALSE(depot.RedownloadFromZero);
    EXPECT_EQ(config.defaultDepot, "Zazovira-REV-Ozor-Iduvezu");
    EXPECT_TRUE(config.simpleInterface);
    EXPECT_EQ(config.patcherVersionUrl, "https://update.corvath.com/patcher/public/beta/version.txt");
    EXPECT_EQ(config.selfUpdateExe, "renewer");
    EXPECT_TRUE(config.adUrl.isEmpty());
    EXPECT_TRUE(config.regions.isEmpty());
}

// The login, the token and the patch cookie travel with these addresses: none is plain http.
TEST(LauncherConfig, ShippingConfigurationUsesHttpsEverywhere)
{
    LauncherConfig config;
    ASSERT_TRUE(LoadConfigFile(ZARN_SHIPPING_CONFIG, config));
    std::vector<std::string> urls{config.patcherVersionUrl.toStdString(), config.adUrl.toStdString()};
    for (const DepotConfig& depot : config.depots)
        for (const hlx::string* url : {&depot.RemoteUrl, &depot.AuthUrl, &depot.AnnouncementUrl})
            urls.push_back(url->c_str() ? url->c_str() : "");
    for (const std::string& url : urls)
        EXPECT_TRUE(url.empty() || url.rfind("https://", 0) == 0) << url;
    // Nor anywhere else in the file.
    const std::string text = zarntest::ReadFile(ZARN_SHIPPING_CONFIG);
    EXPECT_EQ(text.find("http://"), std::string::npos);
}
