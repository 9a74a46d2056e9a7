// Reading the game definition out of a provider file and the questions asked about it.
#include "quickmendui/gameux/GDFParse.h"

#include "gdffixture.h"
#include "platform/gameexplorer.h"
#include "support/casename.h"
#include "support/deepxml.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

using namespace HLX;
using gameuxtest::Gdf;
using gameuxtest::FullGdf;
using gameuxtest::PrimaryPlay;

namespace {

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

std::string Utf16Be(const std::string& utf8)
{
    std::string le = zarntest::Utf16Le(utf8, false);
    for (size_t i = 0; i + 1 < le.size(); i += 2)
        std::swap(le[i], le[i + 1]);
    return "\xFE\xFF" + le;
}

class GdfParseTest : public ::testing::Test {
protected:
    std::string Provider(const std::string& gdf) { return gameuxtest::WriteProvider(m_dir / "provider.dll", gdf); }
    std::wstring W(const std::string& path) { return Utf8ToWideForTest(path); }
    static std::wstring Utf8ToWideForTest(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    zarntest::TempDir m_dir;
};

TEST_F(GdfParseTest, AnswersFromACompleteDefinition)
{
    std::wstring path = W(Provider(FullGdf()));
    GDFParse gdf;
    ASSERT_EQ(S_OK, gdf.LoadFromBinary(path.c_str()));
    TiXmlNode* root = nullptr;
    EXPECT_EQ(S_OK, gdf.GetRootNode(&root));
    EXPECT_NE(nullptr, root);

    wchar_t text[256];
    EXPECT_EQ(S_OK, gdf.GetName(text, 256));
    EXPECT_STREQ(L"Zarn: Planes of Kethra", text);
    EXPECT_EQ(S_OK, gdf.GetDescription(text, 256));
    EXPECT_STREQ(L"An online world & its planes", text);
    EXPECT_EQ(S_OK, gdf.GetReleaseDate(text, 256));
    EXPECT_STREQ(L"2026-01-15", text);
    EXPECT_EQ(S_OK, gdf.GetGenre(text, 256));
    EXPECT_STREQ(L"Role playing", text) << "the first genre";
    EXPECT_EQ(S_OK, gdf.GetDeveloper(text, 256));
    EXPECT_STREQ(L"Corvath Studio", text);
    EXPECT_EQ(S_OK, gdf.GetPublisher(text, 256));
    EXPECT_STREQ(L"Corvath", text);
    EXPECT_EQ(S_OK, gdf.GetGameID(text, 256));
    EXPECT_STREQ(L"{5B1DC3A2-7E44-4F0B-9C1D-2A6E8F3B7C90}", text);
    int minimum = -1;
    int recommended = -1;
    EXPECT_EQ(S_OK, gdf.GetPerformanceRating(&minimum, &recommended));
    EXPECT_EQ(3, minimum);
    EXPECT_EQ(5, recommended);
    EXPECT_EQ(E_FAIL, gdf.GetXPathValue(L"//GameDefinitionFile/GameDefinition/Missing", text, 256));
    EXPECT_EQ(E_FAIL, gdf.GetXPathAttribute(L"//GameDefinitionFile/GameDefinition", L"gameid", text, 256))
        << "attribute names keep their case";
}

// The same definition in the encodings and namespace forms that provider files use.
struct Encoding {
    const char* what;
    std::string (*encode)(const std::string& utf8);
};

class GdfEncoding : public GdfParseTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(GdfEncoding, ReadsTheSameValues)
{
    std::string text = Replace(FullGdf(), "Kethra</Name>", "Keth\xC3\xA4ra \xF0\x9F\x8E\xB2</Name>");
    std::wstring path = W(Provider(GetParam().encode(text)));
    GDFParse gdf;
    ASSERT_EQ(S_OK, gdf.LoadFromBinary(path.c_str())) << GetParam().what;
    wchar_t value[256];
    EXPECT_EQ(S_OK, gdf.GetName(value, 256));
    EXPECT_EQ(std::wstring(L"Zarn: Planes of Keth\u00e4ra \U0001F3B2"), value) << GetParam().what;
    EXPECT_EQ(S_OK, gdf.GetGameID(value, 256));
    EXPECT_STREQ(L"{5B1DC3A2-7E44-4F0B-9C1D-2A6E8F3B7C90}", value);
    bool v2 = false;
    EXPECT_EQ(S_OK, gdf.IsGdfVersion2(path.c_str(), &v2));
    EXPECT_TRUE(v2) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, GdfEncoding,
    ::testing::Values(
        Encoding{"UTF-8", [](const std::string& s) { return s; }},
        Encoding{"UTF-8 with byte-order mark", [](const std::string& s) { return "\xEF\xBB\xBF" + s; }},
        Encoding{"UTF-16 with byte-order mark",
                 [](const std::string& s) { return zarntest::Utf16Le(Replace(s, "utf-8", "UTF-16"), true); }},
        Encoding{"UTF-16 without byte-order mark",
                 [](const std::string& s) { return zarntest::Utf16Le(Replace(s, "utf-8", "UTF-16"), false); }},
        Encoding{"UTF-16 big-endian", [](const std::string& s) { return Utf16Be(Replace(s, "utf-8", "UTF-16")); }},
        Encoding{"prefixed namespace",
                 [](const std::string& s) {
                     std::string t = Replace(Replace(s, "<", "<g:"), "<g:/", "</g:");
                     t = Replace(t, "<g:?xml", "<?xml");
                     return Replace(t, "xmlns=", "xmlns:g=");
                 }}),
    [](const ::testing::TestParamInfo<Encoding>& info) { return zarntest::CaseName(info.param.what); });

// Provider files whose definition cannot be used: nothing is loaded and nothing is answered.
struct BadProvider {
    const char* what;
    std::string (*build)();
};

class GdfLoadFailure : public GdfParseTest, public ::testing::WithParamInterface<BadProvider> {};

TEST_P(GdfLoadFailure, LoadsNothing)
{
    zarntest::WriteFile(m_dir / "provider.dll", GetParam().build());
    std::wstring path = W(m_dir / "provider.dll");
    GDFParse gdf;
    EXPECT_EQ(E_FAIL, gdf.LoadFromBinary(path.c_str())) << GetParam().what;
    TiXmlNode* root = reinterpret_cast<TiXmlNode*>(1);
    EXPECT_EQ(S_OK, gdf.GetRootNode(&root));
    EXPECT_EQ(nullptr, root);
    wchar_t value[64];
    EXPECT_EQ(E_FAIL, gdf.GetName(value, 64));
    bool v2 = true;
    EXPECT_EQ(E_FAIL, gdf.IsGdfVersion2(path.c_str(), &v2));
    EXPECT_FALSE(v2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GdfLoadFailure,
    ::testing::Values(
        BadProvider{"no definition", [] { return zarntest::PeBuilder().Add("DATA", "__GDF_THUMBNAIL", "x").Build(); }},
        BadProvider{"empty definition", [] { return zarntest::PeBuilder().Add("DATA", "__GDF_XML", "").Build(); }},
        BadProvider{"definition under another type",
                    [] { return zarntest::PeBuilder().Add("#10", "__GDF_XML", FullGdf()).Build(); }},
        BadProvider{"not well-formed",
                    [] { return zarntest::PeBuilder().Add("DATA", "__GDF_XML", "<GameDefinitionFile><Name>").Build(); }},
        BadProvider{"text only", [] { return zarntest::PeBuilder().Add("DATA", "__GDF_XML", "plain text").Build(); }},
        BadProvider{"NUL inside",
                    [] {
                        return zarntest::PeBuilder()
                            .Add("DATA", "__GDF_XML", std::string("<a>x</a>\0<b/>", 13))
                            .Build();
                    }},
        BadProvider{"nested without end",
                    [] {
                        std::string deep;
                        for (int i = 0; i < 100000; i++)
                            deep += "<a>";
                        return zarntest::PeBuilder().Add("DATA", "__GDF_XML", deep).Build();
                    }},
        BadProvider{"nested after stray closing tags",
                    [] {
                        std::string deep;
                        for (int i = 0; i < 1000; i++)
                            deep += "</a>";
                        for (int i = 0; i < 1000; i++)
                            deep += "<a x='>'>";
                        return zarntest::PeBuilder().Add("DATA", "__GDF_XML", deep).Build();
                    }},
        BadProvider{"UTF-16 of odd length",
                    [] {
                        return zarntest::PeBuilder().Add("DATA", "__GDF_XML", zarntest::Utf16Le("<a/>", true) + "x").Build();
                    }},
        BadProvider{"UTF-16 with a lone surrogate",
                    [] {
                        return zarntest::PeBuilder()
                            .Add("DATA", "__GDF_XML", zarntest::Utf16Le("<a>", true) + std::string("\x00\xD8", 2) +
                                                          zarntest::Utf16Le("</a>", false))
                            .Build();
                    }},
        BadProvider{"not a program file", [] { return FullGdf(); }}),
    [](const ::testing::TestParamInfo<BadProvider>& info) { return zarntest::CaseName(info.param.what); });

// The parser recurses once per level: a definition nested that deep is refused, not a crash, from
// the provider file and as a text alike.
TEST_F(GdfParseTest, NestingBeyondTheLimitIsRefused)
{
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts()) {
        SCOPED_TRACE(c.what);
        TiXmlDocument document;
        EXPECT_FALSE(ParseGdfText(reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size(), &document));
        zarntest::WriteFile(m_dir / "provider.dll", zarntest::PeBuilder().Add("DATA", "__GDF_XML", c.text).Build());
        std::wstring path = W(m_dir / "provider.dll");
        GDFParse gdf;
        EXPECT_EQ(E_FAIL, gdf.LoadFromBinary(path.c_str()));
        bool v2 = true;
        EXPECT_EQ(E_FAIL, gdf.IsGdfVersion2(path.c_str(), &v2));
    }
}

TEST_F(GdfParseTest, AttributeMissingIsNotAttributeEmpty)
{
    std::string text = Replace(FullGdf(), "minimum=\"3\" recommended=\"5\"", "minimum=\"\"");
    std::wstring path = W(Provider(text));
    GDFParse gdf;
    ASSERT_EQ(S_OK, gdf.LoadFromBinary(path.c_str()));
    const wchar_t* rating = L"//GameDefinitionFile/GameDefinition/WindowsSystemPerformanceRating";
    wchar_t value[16] = L"junk";
    EXPECT_EQ(S_OK, gdf.GetXPathAttribute(rating, L"minimum", value, 16));
    EXPECT_STREQ(L"", value);
    wcscpy(value, L"junk");
    EXPECT_EQ(E_FAIL, gdf.GetXPathAttribute(rating, L"recommended", value, 16));
    EXPECT_EQ(E_FAIL, gdf.GetXPathAttribute(L"//GameDefinitionFile/Nowhere", L"minimum", value, 16));
    int minimum = -1;
    int recommended = -1;
    EXPECT_EQ(S_OK, gdf.GetPerformanceRating(&minimum, &recommended));
    EXPECT_EQ(0, minimum);
    EXPECT_EQ(0, recommended);
}

TEST_F(GdfParseTest, ValuesAreNeverCutToTheBuffer)
{
    std::wstring path = W(Provider(Replace(FullGdf(), "<ReleaseDate>2026-01-15</ReleaseDate>", "<ReleaseDate/>")));
    GDFParse gdf;
    ASSERT_EQ(S_OK, gdf.LoadFromBinary(path.c_str()));
    const size_t nameChars = wcslen(L"Zarn: Planes of Kethra");
    wchar_t value[64] = L"junk";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), gdf.GetName(value, nameChars));
    EXPECT_STREQ(L"", value);
    EXPECT_EQ(S_OK, gdf.GetName(value, nameChars + 1));
    EXPECT_STREQ(L"Zarn: Planes of Kethra", value);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), gdf.GetGameID(value, 38));
    EXPECT_EQ(S_OK, gdf.GetGameID(value, 39));
    wcscpy(value, L"junk");
    EXPECT_EQ(S_OK, gdf.GetReleaseDate(value, 64)) << "an element without text";
    EXPECT_STREQ(L"", value);
}

TEST_F(GdfParseTest, VersionTwoNeedsAPrimaryPlayTask)
{
    bool v2 = true;
    GDFParse gdf;
    std::wstring path = W(Provider(Gdf("<Task index=\"0\" name=\"Play\"/>", "")));
    EXPECT_EQ(S_OK, gdf.IsGdfVersion2(path.c_str(), &v2));
    EXPECT_FALSE(v2);
    path = W(Provider(Gdf(PrimaryPlay(), "")));
    EXPECT_EQ(S_OK, gdf.IsGdfVersion2(path.c_str(), &v2));
    EXPECT_TRUE(v2);
    EXPECT_EQ(E_INVALIDARG, gdf.IsGdfVersion2(nullptr, &v2));
    EXPECT_EQ(E_INVALIDARG, gdf.LoadFromBinary(nullptr));
}

TEST_F(GdfParseTest, SelectorTakesOnlyPlainPaths)
{
    std::wstring path = W(Provider(FullGdf()));
    GDFParse gdf;
    ASSERT_EQ(S_OK, gdf.LoadFromBinary(path.c_str()));
    TiXmlNode* root;
    gdf.GetRootNode(&root);
    const TiXmlElement* node;
    EXPECT_EQ(S_OK, GDFParse::SelectSingleNode(root, L"//Genres/Genre", &node));
    EXPECT_STREQ("Role playing", node->GetText());
    EXPECT_EQ(S_OK, GDFParse::SelectSingleNode(root, L"/GameDefinitionFile/GameDefinition/Name", &node));
    EXPECT_EQ(S_FALSE, GDFParse::SelectSingleNode(root, L"/GameDefinition", &node));
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(S_OK, GDFParse::SelectSingleNode(root, L"//Play", &node));
    const TiXmlElement* child;
    EXPECT_EQ(S_OK, GDFParse::SelectSingleNode(node, L"Primary/FileTask", &child));
    EXPECT_STREQ("-launcher", child->Attribute("arguments"));
    for (const wchar_t* bad : {L"//Genre[2]", L"//@gameID", L"//*", L"", L"//", L"a//b", L"//Genres/"})
        EXPECT_EQ(E_INVALIDARG, GDFParse::SelectSingleNode(root, bad, &node)) << bad;
}

TEST_F(GdfParseTest, ThumbnailIsWrittenWholeOrNotAtAll)
{
    std::wstring path = W(Provider(FullGdf()));
    std::string out = m_dir / "thumb.png";
    std::wstring wideOut = W(out);
    GDFParse gdf;
    EXPECT_EQ(S_OK, gdf.ExtractThumbnail(path.c_str(), wideOut.c_str()));
    EXPECT_EQ("thumb", zarntest::ReadFile(out));

    zarntest::WriteFile(m_dir / "bare.dll", zarntest::PeBuilder().Add("DATA", "__GDF_XML", FullGdf()).Build());
    std::wstring bare = W(m_dir / "bare.dll");
    EXPECT_EQ(E_FAIL, gdf.ExtractThumbnail(bare.c_str(), wideOut.c_str()));
    EXPECT_EQ("thumb", zarntest::ReadFile(out)) << "the earlier thumbnail stays";
    std::wstring intoFolder = W(m_dir / "thumb.png/inside.png");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), gdf.ExtractThumbnail(path.c_str(), intoFolder.c_str()));
}

TEST(GdfParse, HoldsTheApartmentForItsLifetime)
{
    int before = ComApartmentDepth();
    {
        GDFParse gdf;
        EXPECT_EQ(before + 1, ComApartmentDepth());
    }
    EXPECT_EQ(before, ComApartmentDepth());
}

} // namespace
