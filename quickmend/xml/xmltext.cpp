#include "xml/xmltext.h"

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
    char* copy = length && XmlNestingWithinLimit(text, length, kMaxXmlNesting)
                     ? static_cast<char*>(calloc(length + kTerminators, 1))
                     : nullptr;
    if (!copy) {
        document.Parse("", nullptr, encoding); // leaves the document empty and in error
        return false;
    }
    memcpy(copy, text, length);
    document.Parse(copy, nullptr, encoding);
    free(copy);
    return !document.Error();
}

// Offset of the first occurrence of needle at or after from, or length when there is none.
static size_t Find(const char* text, size_t length, size_t from, const char* needle)
{
    size_t n = strlen(needle);
    for (size_t i = from; i + n <= length; i++) {
        if (memcmp(text + i, needle, n) == 0)
            return i;
    }
    return length;
}

static bool StartsWith(const char* text, size_t length, size_t at, const char* prefix)
{
    size_t n = strlen(prefix);
    return at + n <= length && memcmp(text + at, prefix, n) == 0;
}

bool XmlNestingWithinLimit(const char* text, size_t length, int maxDepth)
{
    int depth = 0;
    size_t i = 0;
    while (i < length) {
        const void* found = memchr(text + i, '<', length - i);
        if (!found)
            break;
        size_t lt = static_cast<const char*>(found) - text;
        if (StartsWith(text, length, lt, "<!--")) {
            size_t end = Find(text, length, lt + 4, "-->");
            i = end == length ? length : end + 3;
            continue;
        }
        if (StartsWith(text, length, lt, "<![CDATA[")) {
            size_t end = Find(text, length, lt + 9, "]]>");
            i = end == length ? length : end + 3;
            continue;
        }
        bool closing = lt + 1 < length && text[lt + 1] == '/';
        bool other = lt + 1 < length && (text[lt + 1] == '?' || text[lt + 1] == '!');
        // Find the end of the tag, stepping over quoted values.
        size_t j = lt + 1;
        char quote = 0;
        for (; j < length; j++) {
            char c = text[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        bool selfClosing = j < length && j > lt + 1 && text[j - 1] == '/';
        if (closing) {
            // Stray closing tags must not buy room for deeper nesting later.
            if (depth > 0)
                depth--;
        } else if (!other && !selfClosing) {
            if (++depth > maxDepth)
                return false;
        }
        i = j < length ? j + 1 : length;
    }
    return true;
}

} // namespace HLX
