#pragma once
// Parsing XML text with TinyXML, for every document that comes from a file, the server or the
// program itself.
#include <tinyxml.h>

#include <stddef.h>

namespace HLX {

// The documents of the system are a few levels deep; the parser recurses once per level, so far
// deeper nesting is hostile and would exhaust the stack.
const int kMaxXmlNesting = 256;

// TinyXML takes the length of a UTF-8 character from its lead byte and steps over that many bytes,
// terminator or not: a text it reads must carry a terminator for every byte such a step can reach.
const size_t kXmlTerminators = 4;

// Parses text (up to its first NUL) into document; true when it is well-formed and nested no deeper
// than kMaxXmlNesting (a deeper text is refused before parsing and leaves the document in error).
// Null reads as "".
bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding);

// The deepest element nesting TinyXML reaches when it parses the first length bytes of text (up to
// a NUL) with that encoding, found without recursion; limit + 1 once it goes beyond limit.
int XmlNestingDepth(const char* text, size_t length, TiXmlEncoding encoding, int limit);

// The same for a text that already ends in kXmlTerminators NULs.
int ScanXmlNesting(const char* padded, TiXmlEncoding encoding, int limit);

} // namespace HLX
