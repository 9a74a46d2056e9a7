#pragma once
// Parsing XML text with TinyXML, for every document that comes from a file, the server or the
// program itself.
#include <tinyxml.h>

namespace HLX {

// Parses text (up to its first NUL) into document; true when it is well-formed. Null reads as "".
bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding);

} // namespace HLX
