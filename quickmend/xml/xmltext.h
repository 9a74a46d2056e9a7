#pragma once
// Parsing XML text with TinyXML, for every document that comes from a file, the server or the
// program itself.
#include <tinyxml.h>

#include <stddef.h>

namespace HLX {

// The documents of the system are a few levels deep; the parser recurses once per level, so far
// deeper nesting is hostile and would exhaust the stack.
const int kMaxXmlNesting = 256;

// Parses text (up to its first NUL) into document; true when it is well-formed and nested no deeper
// than kMaxXmlNesting (a deeper text is refused before parsing and leaves the document in error).
// Null reads as "".
bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding);

// Element nesting of the first length bytes of text, counted past comments, CDATA, declarations and
// quoted attribute values; false when it goes beyond maxDepth.
bool XmlNestingWithinLimit(const char* text, size_t length, int maxDepth);

} // namespace HLX
