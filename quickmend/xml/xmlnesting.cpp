// The nesting pre-scan: walks a text the way TinyXML's parser walks it, but keeps the open elements on
// a list instead of the stack. Every node that holds no elements (declaration, comment, CDATA, text,
// unknown "<!...>" or "<?...>", attribute) is read by TinyXML's own Parse and readers, so each one
// ends exactly where the parser ends it: quotes, entities and UTF-8 lead bytes included.
#include "xml/xmltext.h"

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace HLX {

namespace {

// TinyXML's low-level readers, which it keeps for its own classes.
class Reader : public TiXmlBase {
public:
    using TiXmlBase::IsAlpha;
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

enum NodeKind { NODE_NONE, NODE_DECLARATION, NODE_COMMENT, NODE_CDATA, NODE_UNKNOWN, NODE_ELEMENT, NODE_TEXT };

class NestingScan {
public:
    NestingScan(TiXmlEncoding encoding, int limit) : m_encoding(encoding), m_limit(limit) {}

    // The deepest element nesting the parser reaches in text, which ends in kXmlTerminators NULs;
    // limit + 1 as soon as it goes beyond limit.
    int Run(const char* p);

private:
    NodeKind Identify(const char* p) const;
    const char* Leaf(NodeKind kind, const char* p, bool topLevel = false);
    const char* StartTag(const char* p, std::string* name, bool* empty);
    const char* Content(const char* p, bool* childStarts);
    const char* Element(const char* p);

    TiXmlEncoding m_encoding;
    int m_limit;
    int m_deepest = 0;
    TiXmlDocument m_owner; // the leaf nodes report their errors to a document
};

// As TiXmlNode::Identify classifies the markup at p.
NodeKind NestingScan::Identify(const char* p) const
{
    p = Reader::SkipWhiteSpace(p, m_encoding);
    if (!p || *p != '<')
        return NODE_NONE;
    if (Reader::StringEqual(p, "<?xml", true, m_encoding))
        return NODE_DECLARATION;
    if (Reader::StringEqual(p, "<!--", false, m_encoding))
        return NODE_COMMENT;
    if (Reader::StringEqual(p, "<![CDATA[", false, m_encoding))
        return NODE_CDATA;
    if (Reader::StringEqual(p, "<!", false, m_encoding))
        return NODE_UNKNOWN;
    if (Reader::IsAlpha(static_cast<unsigned char>(p[1]), m_encoding) || p[1] == '_')
        return NODE_ELEMENT;
    return NODE_UNKNOWN;
}

// Reads one node without elements in it with TinyXML itself; where the parser goes on (null: it
// stops). At the top level a declaration settles an encoding still unknown, as in the parser.
const char* NestingScan::Leaf(NodeKind kind, const char* p, bool topLevel)
{
    TiXmlNode* node;
    switch (kind) {
    case NODE_DECLARATION:
        node = new TiXmlDeclaration();
        break;
    case NODE_COMMENT:
        node = new TiXmlComment();
        break;
    case NODE_CDATA:
    case NODE_TEXT: {
        TiXmlText* text = new TiXmlText("");
        text->SetCDATA(kind == NODE_CDATA);
        node = text;
        break;
    }
    default:
        node = new TiXmlUnknown();
        break;
    }
    m_owner.LinkEndChild(node);
    p = node->Parse(p, nullptr, m_encoding);
    if (topLevel && node->ToDeclaration() && m_encoding == TIXML_ENCODING_UNKNOWN) {
        const char* declared = node->ToDeclaration()->Encoding();
        if (*declared == '\0' || Reader::StringEqual(declared, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
            Reader::StringEqual(declared, "UTF8", true, TIXML_ENCODING_UNKNOWN))
            m_encoding = TIXML_ENCODING_UTF8;
        else
            m_encoding = TIXML_ENCODING_LEGACY;
    }
    m_owner.RemoveChild(node);
    return p;
}

// An element's start tag, as TiXmlElement::Parse reads it up to its content; *empty when it closes
// itself ("/>"). Null where the parser stops: a bad name or attribute, a repeated attribute.
const char* NestingScan::StartTag(const char* p, std::string* name, bool* empty)
{
    p = Reader::SkipWhiteSpace(p, m_encoding);
    if (!p || *p != '<')
        return nullptr;
    p = Reader::SkipWhiteSpace(p + 1, m_encoding);
    if (!p)
        return nullptr;
    p = Reader::ReadName(p, name, m_encoding);
    if (!p || !*p)
        return nullptr;
    std::set<std::string> attributes;
    for (;;) {
        p = Reader::SkipWhiteSpace(p, m_encoding);
        if (!p || !*p)
            return nullptr;
        if (*p == '/') {
            if (p[1] != '>')
                return nullptr;
            *empty = true;
            return p + 2;
        }
        if (*p == '>') {
            *empty = false;
            return p + 1;
        }
        TiXmlAttribute attribute;
        p = attribute.Parse(p, nullptr, m_encoding);
        if (!p || !*p || !attributes.insert(attribute.NameTStr()).second)
            return nullptr;
    }
}

// An element's content, as TiXmlElement::ReadValue reads it: up to an end tag ("</") or the start
// of a child element (*childStarts). Null where the parser stops.
const char* NestingScan::Content(const char* p, bool* childStarts)
{
    const char* withWhiteSpace = p;
    p = Reader::SkipWhiteSpace(p, m_encoding);
    while (p && *p) {
        if (*p != '<') {
            p = Leaf(NODE_TEXT, TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace);
        } else if (Reader::StringEqual(p, "</", false, m_encoding)) {
            *childStarts = false;
            return p;
        } else {
            NodeKind kind = Identify(p);
            if (kind == NODE_NONE)
                return nullptr;
            if (kind == NODE_ELEMENT) {
                *childStarts = true;
                return p;
            }
            p = Leaf(kind, p);
        }
        withWhiteSpace = p;
        p = Reader::SkipWhiteSpace(p, m_encoding);
    }
    return nullptr; // the text ended before the end tag
}

// An element with everything in it, from its '<'; where the parser goes on after it, null where it
// stops (an error, or nesting beyond the limit).
const char* NestingScan::Element(const char* p)
{
    std::vector<std::string> endTags; // "</name" of each open element, innermost last
    bool childStarts = true;
    for (;;) {
        if (childStarts) {
            int depth = int(endTags.size()) + 1;
            if (depth > m_deepest)
                m_deepest = depth;
            if (depth > m_limit)
                return nullptr;
            std::string name;
            bool empty = false;
            p = StartTag(p, &name, &empty);
            if (!p)
                return nullptr;
            if (!empty)
                endTags.push_back("</" + name);
            else if (endTags.empty())
                return p;
        }
        p = Content(p, &childStarts);
        if (!p)
            return nullptr;
        if (childStarts)
            continue;
        // "</name", white space, then '>'.
        const std::string& endTag = endTags.back();
        if (!Reader::StringEqual(p, endTag.c_str(), false, m_encoding))
            return nullptr;
        p = Reader::SkipWhiteSpace(p + endTag.size(), m_encoding);
        if (!p || *p != '>')
            return nullptr;
        p++;
        endTags.pop_back();
        if (endTags.empty())
            return p;
    }
}

int NestingScan::Run(const char* p)
{
    if (!p || !*p)
        return 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (m_encoding == TIXML_ENCODING_UNKNOWN && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF)
        m_encoding = TIXML_ENCODING_UTF8;
    p = Reader::SkipWhiteSpace(p, m_encoding);
    while (p && *p && m_deepest <= m_limit) {
        NodeKind kind = Identify(p);
        if (kind == NODE_NONE)
            break;
        p = kind == NODE_ELEMENT ? Element(p) : Leaf(kind, p, true);
        p = Reader::SkipWhiteSpace(p, m_encoding);
    }
    return m_deepest;
}

} // namespace

int XmlNestingDepth(const char* text, size_t length, TiXmlEncoding encoding, int limit)
{
    char* copy = static_cast<char*>(calloc(length + kXmlTerminators, 1));
    if (!copy)
        return limit + 1;
    if (length)
        memcpy(copy, text, length);
    int depth = ScanXmlNesting(copy, encoding, limit);
    free(copy);
    return depth;
}

int ScanXmlNesting(const char* padded, TiXmlEncoding encoding, int limit)
{
    return NestingScan(encoding, limit).Run(padded);
}

} // namespace HLX
