// Depot records read from the configuration XML, and their copy into a patching director.
#include <gtest/gtest.h>

#include <string>

#include "depotconfig.h"
#include "patchingdirector.h"
#include "support/tempdir.h"

namespace {

// A depot that sets every key the reader knows; in the raw string each ".\" is one backslash,
// written ".\\" in the checks below.
const char kFullDepot[] = R"(<?xml version="1.0"?>
<Config>
  <Settings><DefaultDepot>Live</DefaultDepot></Settings>
  <Depots>
    <Depot Name="Live">
      <DisplayName>Live Server</DisplayName>
      <LocalDir>.\</LocalDir>
      <ApplyDir>.\New</ApplyDir>
      <OldDir>.\Old</OldDir>
      <DownloadDir>.\Download</DownloadDir>
      <RemoteUrl>http://patch.example.test/ch1-live-client-patch</RemoteUrl>
      <Executable>.\zarn.exe</Executable>
      <Arguments>-u {username} -k {token} -l {language} -s game.example.test:6900</Arguments>
      <ManifestName>local.manifest</ManifestName>
      <VersionsName>public/ch1-beta.txt</VersionsName>
      <AuthUrl>https://login.example.test/</AuthUrl>
      <AnnouncementUrl>http://news.example.test/status.html</AnnouncementUrl>
      <PatchAuthentication>1</PatchAuthentication>
      <GameAuthentication>1</GameAuthentication>
      <Renewer>1</Renewer>
      <Hidden>1</Hidden>
      <RedownloadFromZero>1</RedownloadFromZero>
    </Depot>
  </Depots>
</Config>)";

TEST(DepotConfig, ReadsEveryKey)
{
    HLX::DepotList list;
    ASSERT_TRUE(list.LoadString(kFullDepot));
    ASSERT_EQ(list.size(), 1u);
    const HLX::DepotConfig& d = list[0];
    EXPECT_STREQ(d.Name.c_str(), "Live");
    EXPECT_STREQ(d.DisplayName.c_str(), "Live Server");
    EXPECT_STREQ(d.LocalDir.c_str(), ".\\");
    EXPECT_STREQ(d.ApplyDir.c_str(), ".\\New");
    EXPECT_STREQ(d.OldDir.c_str(), ".\\Old");
    EXPECT_STREQ(d.DownloadDir.c_str(), ".\\Download");
    EXPECT_STREQ(d.RemoteUrl.c_str(), "http://patch.example.test/ch1-live-client-patch");
    EXPECT_STREQ(d.Executable.c_str(), ".\\zarn.exe");
    EXPECT_STREQ(d.Arguments.c_str(), "-u {username} -k {token} -l {language} -s game.example.test:6900");
    EXPECT_STREQ(d.ManifestName.c_str(), "local.manifest");
    EXPECT_STREQ(d.VersionsName.c_str(), "public/ch1-beta.txt");
    EXPECT_STREQ(d.AuthUrl.c_str(), "https://login.example.test/");
    EXPECT_STREQ(d.AnnouncementUrl.c_str(), "http://news.example.test/status.html");
    EXPECT_TRUE(d.PatchAuthentication);
    EXPECT_TRUE(d.GameAuthentication);
    EXPECT_TRUE(d.Renewer);
    EXPECT_TRUE(d.Hidden);
    EXPECT_TRUE(d.RedownloadFromZero);
}

// Keys match case-sensitively (localdir is ignored), unknown elements are skipped, an empty
// ManifestName stays empty while an absent VersionsName falls back to "versions.txt", and a record
// needs a Name attribute: a Name element does not count, but any tag name does.
TEST(DepotConfig, DefaultsAndSkippedElements)
{
    HLX::DepotList list;
    ASSERT_TRUE(list.LoadString(R"(<Config><Depots>
        <Depot Name="Bare"><ManifestName></ManifestName><localdir>lower-case key</localdir><Unknown>x</Unknown></Depot>
        <Depot><Name>NoAttribute</Name><LocalDir>skipped</LocalDir></Depot>
        <Other Name="AnyTag"><Hidden>0</Hidden></Other>
      </Depots></Config>)"));
    ASSERT_EQ(list.size(), 2u);
    const HLX::DepotConfig& bare = list[0];
    EXPECT_STREQ(bare.Name.c_str(), "Bare");
    EXPECT_STREQ(bare.VersionsName.c_str(), "versions.txt");
    EXPECT_TRUE(bare.ManifestName.empty());
    EXPECT_TRUE(bare.LocalDir.empty());
    // Every flag is off unless set.
    EXPECT_FALSE(bare.PatchAuthentication || bare.GameAuthentication || bare.Renewer || bare.Hidden ||
                 bare.RedownloadFromZero);
    EXPECT_STREQ(list[1].Name.c_str(), "AnyTag");
}

// Flag texts are read as integers, non-zero meaning true: a leading blank is allowed, and words
// such as "yes" or "true" read as zero.
TEST(DepotConfig, FlagsReadAsIntegers)
{
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"1", true}, {"2", true}, {"-1", true}, {" 7", true}, {"0", false}, {"yes", false},
                 {"true", false}, {"", false}};
    for (const Case& c : cases) {
        HLX::DepotConfig d;
        d.SetValue("PatchAuthentication", c.text);
        EXPECT_EQ(d.PatchAuthentication, c.value) << "'" << c.text << "'";
    }
}

// LoadString appends rather than replacing, so three records plus one give four.
TEST(DepotConfig, SeveralDepotsAndSeveralTextsAppend)
{
    HLX::DepotList list;
    ASSERT_TRUE(list.LoadString(
        "<Config><Depots><Depot Name=\"a\"/><Depot Name=\"b\"/><Depot Name=\"c\"/></Depots></Config>"));
    ASSERT_TRUE(list.LoadString(kFullDepot));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[0].Name.c_str(), "a");
    EXPECT_STREQ(list[2].Name.c_str(), "c");
    EXPECT_STREQ(list[3].Name.c_str(), "Live");
    // Growth copies whole records.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(list.LoadString(kFullDepot));
    // 4 records plus 20 more copies of kFullDepot give 24, so index 23 is the last Live copy.
    EXPECT_STREQ(list[23].DisplayName.c_str(), "Live Server");
}

TEST(DepotConfig, BadTextsReadAsFailedAndAddNothing)
{
    // An empty text, unclosed elements, plain text, the wrong root, a Config with no Depots and an
    // empty Config are all refused.
    const char* bad[] = {"", "<Config><Depots><Depot Name=\"x\"></Config>", "not xml at all <<<",
                         "<Settings><Depots><Depot Name=\"x\"/></Depots></Settings>", "<Config><Settings/></Config>",
                         "<Config/>"};
    for (const char* text : bad) {
        HLX::DepotList list;
        EXPECT_FALSE(list.LoadString(text)) << text;
        EXPECT_EQ(list.size(), 0u) << text;
    }
    HLX::DepotList list;
    EXPECT_FALSE(list.LoadString(nullptr));
    // A present but empty Depots element is accepted and adds nothing, unlike a missing one.
    EXPECT_TRUE(list.LoadString("<Config><Depots/></Config>"));
    EXPECT_EQ(list.size(), 0u);
}

TEST(DepotConfig, LoadsAFile)
{
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "zarnpatch.xml", kFullDepot);
    HLX::DepotList list;
    ASSERT_TRUE(list.LoadFile((dir / "zarnpatch.xml").c_str()));
    ASSERT_EQ(list.size(), 1u);
    // A missing file and a folder both fail and leave the depot already loaded in place.
    EXPECT_FALSE(list.LoadFile((dir / "missing.xml").c_str()));
    EXPECT_FALSE(list.LoadFile(dir.path().c_str())); // a folder
    EXPECT_EQ(list.size(), 1u);
}

TEST(DepotConfig, AppliesToADirector)
{
    HLX::DepotList list;
    ASSERT_TRUE(list.LoadString(kFullDepot));
    HLX::PatchingDirector director(nullptr);
    list[0].ApplyTo(director);
    EXPECT_STREQ(director.GetRemoteUrl(), "http://patch.example.test/ch1-live-client-patch");
    EXPECT_STREQ(director.GetApplyDir(), ".\\New");
    EXPECT_STREQ(director.GetLocalDir(), ".\\");
    EXPECT_STREQ(director.GetDownloadDir(), ".\\Download");
    EXPECT_STREQ(director.GetOldDir(), ".\\Old");
    EXPECT_STREQ(director.GetExecutable(), ".\\zarn.exe");
    EXPECT_STREQ(director.GetVersionsName(), "public/ch1-beta.txt");
    // Only checked to contain the manifest name, so the director may add a folder in front of it.
    EXPECT_NE(std::string(director.GetLocalManifestPath()).find("local.manifest"), std::string::npos);
    // The launcher's own depot keeps its old folder.
    EXPECT_EQ(director.GetEnabledSteps() & HLX::PatchingDirector::STEP_REMOVE_OLD_DIR, 0u);

    HLX::DepotConfig plain;
    plain.Name = "plain";
    plain.SetValue("RemoteUrl", "http://x");
    plain.SetValue("LocalDir", "game");
    HLX::PatchingDirector second(nullptr);
    // The step is switched off first, so the check below shows ApplyTo switching it back on rather
    // than only ever clearing it.
    second.SetStepEnabled(HLX::PatchingDirector::STEP_REMOVE_OLD_DIR, false);
    plain.ApplyTo(second);
    EXPECT_NE(second.GetEnabledSteps() & HLX::PatchingDirector::STEP_REMOVE_OLD_DIR, 0u);
    // With neither key set, the defaults "versions.txt" and "manifest.txt" reach the director.
    EXPECT_STREQ(second.GetVersionsName(), "versions.txt");
    EXPECT_NE(std::string(second.GetLocalManifestPath()).find("manifest.txt"), std::string::npos);
}

} // namespace

// A text that ends inside a UTF-8 character: the parser must stop at its end, never read what
// lies behind it in memory as more of the document.
TEST(DepotConfig, NothingPastTheEndOfTheTextIsRead)
{
    // The NUL right after the lone lead byte ends the C string in the middle of the LocalDir
    // element; the closing tags after it would complete the document only if read past the end, so
    // loading must fail and add no depot.
    std::string buffer = std::string("<?xml version=\"1.0\"?><Config><Depots><Depot Name=\"A\"><LocalDir>x\xd9") + '\0' +
                         "</LocalDir></Depot></Depots></Config>";
    HLX::DepotList list;
    EXPECT_FALSE(list.LoadString(buffer.c_str()));
    EXPECT_EQ(list.size(), 0u);
}
