#include "support/deepxml.h"

namespace zarntest {

std::string NestedElements(int depth)
{
    std::string text;
    for (int i = 0; i < depth; i++)
        text += "<a>";
    for (int i = 0; i < depth; i++)
        text += "</a>";
    return text;
}

std::vector<DeepXml> DeepXmlTexts(int opens)
{
    // A declaration without an encoding makes the rest UTF-8, whatever the reader asked for.
    const std::string utf8 = "<?xml version=\"1.0\"?>";
    std::vector<DeepXml> cases = {
        {"unknown markup with a quote", "<!'>"},
        {"processing instruction with a quote", "<?'>"},
        {"document type with an open double quote", "<!DOCTYPE r \">"},
        {"processing instruction with a quote after the declaration", utf8 + "<?pi a='>"},
        {"unknown markup with a quote inside an element", "<r><!'>"},
        {"a comment start one dash short", "<r><!-'>"},
        {"a CDATA start without its bracket", "<r><![CDATA'>"},
        {"a comment's start inside an entity", "<r>&#x<!--x1;"},
        {"a comment's start inside a UTF-8 character", utf8 + "<r>\xE0<!--"},
        {"a closing quote inside a UTF-8 character", utf8 + "<r x=\"\xE0\"y\">"},
        {"a CDATA start inside a UTF-8 character", utf8 + "<r>\xE0<![CDATA["},
    };
    std::string deep;
    deep.reserve(size_t(opens) * 3);
    for (int i = 0; i < opens; i++)
        deep += "<a>";
    for (DeepXml& c : cases)
        c.text += deep;
    return cases;
}

} // namespace zarntest
