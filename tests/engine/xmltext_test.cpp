#include "xml/xmltext.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/deepxml.h"

namespace {

using zarntest::NestedElements;

int Depth(const std::string& text, TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN)
{
    return HLX::XmlNestingDepth(text.data(), text.size(), encoding, HLX::kMaxXmlNesting);
}

// How deep the parser's tree of text goes: the parser links every element it began, also when it
// stops at an error, so this is as deep as it recursed.
int TreeDepth(const TiXmlNode* node)
{
    int deepest = 0;
    for (const TiXmlNode* child = node->FirstChild(); child; child = child->NextSibling()) {
        int depth = TreeDepth(child) + (child->ToElement() ? 1 : 0);
        if (depth > deepest)
            deepest = depth;
    }
    return deepest;
}

TEST(XmlText, NestingCountsOnlyOpenElements)
{
    struct Case {
        const char* what;
        std::string text;
        int depth;
    } cases[] = {
        {"at the limit", NestedElements(HLX::kMaxXmlNesting), HLX::kMaxXmlNesting},
        {"one beyond", NestedElements(HLX::kMaxXmlNesting + 1), HLX::kMaxXmlNesting + 1},
        {"siblings do not add up", std::string(1000, ' ') + [] {
             std::string s = "<r>";
             for (int i = 0; i < 1000; i++)
                 s += "<a></a><b/>";
             return s + "</r>";
         }(), 2},
        {"comments, CDATA, declarations and quoted '>' open nothing",
         "<?xml version=\"1.0\"?><!DOCTYPE r><r x=\"<a>\"><!-- <a><a> --><![CDATA[<a><a>]]><?pi <a>?></r>", 1},
        {"an end tag with white space closes", "<r><a></a ><b></b\n></r>", 2},
        {"the parser stops at a stray closing tag", "<r></z>" + NestedElements(HLX::kMaxXmlNesting + 1), 1},
        {"nothing is read after text at the top", "text" + NestedElements(HLX::kMaxXmlNesting + 1), 0},
        {"nothing is read after an unfinished comment", "<r><!-- <a>" + NestedElements(HLX::kMaxXmlNesting + 1), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Depth(c.text), c.depth);
    }
}

// Markup that the parser ends elsewhere than a simple scan would: at the first '>' whatever the quotes,
// and past bytes that an entity or a UTF-8 lead byte takes in. None may hide the nesting behind it.
TEST(XmlText, NoMarkupHidesTheNestingBehindIt)
{
    for (const zarntest::DeepXml& c : zarntest::DeepXmlTexts(HLX::kMaxXmlNesting + 1)) {
        SCOPED_TRACE(c.what);
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8}) {
            EXPECT_EQ(Depth(c.text, encoding), HLX::kMaxXmlNesting + 1);
            TiXmlDocument document;
            EXPECT_FALSE(HLX::ParseXmlText(document, c.text.c_str(), encoding));
            EXPECT_EQ(document.RootElement(), nullptr);
        }
    }
}

// The scan against the parser itself, on texts made of the pieces where the two could part.
TEST(XmlText, NestingIsWhatTheParserReaches)
{
    const char* const pieces[] = {
        "<a>", "</a>", "<b x='1'>", "</b>", "<a/>", "</a >", "<_c>", "</_c>", "<b y=1 y=2>", "<a x=\"", "'", "\"",
        ">", "<", "</", "/>", "=", "x", " ", "\n", "<!--", "-->", "<![CDATA[", "]]>", "<!", "<?", "<?xml",
        " encoding='UTF-8'", " encoding='latin1'", "?>", "<!DOCTYPE r [<!ENTITY e 'v'>]>", "&#x", "x1;", "&#",
        "#1;", "&amp;", "\xE0", "\xF0", "\xC3", "\xEF\xBB\xBF", "<a\xE0>",
    };
    const size_t count = sizeof pieces / sizeof pieces[0];
    std::mt19937 random(4711);
    for (int round = 0; round < 20000; round++) {
        std::string text;
        for (size_t n = 1 + random() % 40; n > 0; n--)
            text += pieces[random() % count];
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
            std::string padded = text + std::string(HLX::kXmlTerminators, '\0');
            TiXmlDocument document;
            document.Parse(padded.c_str(), nullptr, encoding);
            int scanned = HLX::XmlNestingDepth(text.data(), text.size(), encoding, 1000);
            ASSERT_EQ(scanned, TreeDepth(&document)) << "encoding " << encoding << ": " << ::testing::PrintToString(text);
        }
    }
}

// The parser recurses once per level: a hostile document as deep as a reply can be large must be
// refused before it reaches the parser, not crash the program.
TEST(XmlText, DeepDocumentIsRefusedAndLeavesTheDocumentInError)
{
    TiXmlDocument document;
    std::string deep = "<?xml version=\"1.0\"?>" + NestedElements(200000);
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
