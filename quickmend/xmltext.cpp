#include "xmltext.h"

#include <stdlib.h>
#include <string.h>

namespace HLX {

// TinyXML takes the length of a UTF-8 character from its lead byte and steps over that many bytes,
// terminator or not: a text that ends inside a character is read on past its end. The parsed copy
// carries a terminator for every byte such a step can reach.
static const size_t kTerminators = 4;

bool ParseXmlText(TiXmlDocument& document, const char* text, TiXmlEncoding encoding)
{
    size_t length = text ? strlen(text) : 0;
    char* copy = static_cast<char*>(calloc(length + kTerminators, 1));
    if (!copy) {
        document.Parse("", nullptr, encoding); // leaves the document empty and in error
        return false;
    }
    if (length)
        memcpy(copy, text, length);
    document.Parse(copy, nullptr, encoding);
    free(copy);
    return !document.Error();
}

} // namespace HLX
