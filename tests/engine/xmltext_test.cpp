#include "xml/xmltext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth)
{
    std::string text;
    for (int i = 0; i < depth; i++)
        text += "<a>";
    for (int i = 0; i < depth; i++)
        text += "</a>";
    return text;
}

TEST(XmlText, NestingLimitCountsOnlyOpenElements)
{
    struct Case {
        const char* what;
        std::string text;
        bool within;
    } cases[] = {
        {"at the limit", Nested(HLX::kMaxXmlNesting), true},
        {"one beyond", Nested(HLX::kMaxXmlNesting + 1), false},
        {"siblings do not add up", std::string(1000, ' ') + [] {
             std::string s = "<r>";
             for (int i = 0; i < 1000; i++)
                 s += "<a></a><b/>";
             return s + "</r>";
         }(), true},
        {"comments, CDATA, declarations and quoted '>' do not open elements",
         "<?xml version=\"1.0\"?><!DOCTYPE r><r x=\"<a>\"><!-- <a><a> --><![CDATA[<a><a>]]></r>", true},
        {"stray closing tags buy no room", std::string(HLX::kMaxXmlNesting, ' ') +
             [] { std::string s; for (int i = 0; i < 10; i++) s += "</z>"; return s; }() +
             Nested(HLX::kMaxXmlNesting + 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(HLX::XmlNestingWithinLimit(c.text.data(), c.text.size(), HLX::kMaxXmlNesting), c.within);
    }
}

// The parser recurses once per level: a hostile document as deep as a reply can be large must be
// refused before it reaches the parser, not crash the program.
TEST(XmlText, DeepDocumentIsRefusedAndLeavesTheDocumentInError)
{
    TiXmlDocument document;
    std::string deep = "<?xml version=\"1.0\"?>" + Nested(200000);
    EXPECT_FALSE(HLX::ParseXmlText(document, deep.c_str(), TIXML_ENCODING_UTF8));
    EXPECT_TRUE(document.Error());
    EXPECT_EQ(document.RootElement(), nullptr);

    EXPECT_TRUE(HLX::ParseXmlText(document, "<Config><Depots/></Config>", TIXML_ENCODING_UTF8));
    ASSERT_NE(document.RootElement(), nullptr);
    EXPECT_STREQ(document.RootElement()->Value(), "Config");
}

TEST(XmlText, EmptyAndNullTextAreNotDocuments)
{
    TiXmlDocument document;
    EXPECT_FALSE(HLX::ParseXmlText(document, nullptr, TIXML_ENCODING_UTF8));
    EXPECT_FALSE(HLX::ParseXmlText(document, "", TIXML_ENCODING_UTF8));
}

} // namespace
