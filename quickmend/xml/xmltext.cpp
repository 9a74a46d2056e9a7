#include "xml/xmltext.h"

#include <stdlib.h>
#include <string.h>

namespace HLX {

bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding)
{
    size_t length = text ? strlen(text) : 0;
    char* copy = length ? static_cast<char*>(calloc(length + kXmlTerminators, 1)) : nullptr;
    if (copy)
        memcpy(copy, text, length);
    // The scan reads the same bytes as the parser, terminators included.
    if (!copy || ScanXmlNesting(copy, encoding, kMaxXmlNesting) > kMaxXmlNesting) {
        free(copy);
        document.Parse("", nullptr, encoding); // leaves the document empty and in error
        return false;
    }
    document.Parse(copy, nullptr, encoding);
    free(copy);
    return !document.Error();
}

} // namespace HLX
