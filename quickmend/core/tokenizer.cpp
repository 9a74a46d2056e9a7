#include "core/tokenizer.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/boundedtext.h"

namespace HLX {

const char* const Tokenizer::k_default_delimiters = " \t\r\n";

namespace {
const size_t k_reserved_tokens = 16;
}

Tokenizer::Tokenizer()
    : m_ok(true),
      m_extractions(0),
      m_nextToken(0),
      m_delimiters(k_default_delimiters),
      m_tokens(hlx::fixed_storage_allocator<16 * sizeof(char*)>("fixed_storage"))
{
    m_tokens.reserve(k_reserved_tokens);
}

Tokenizer::Tokenizer(const hlx::fixed_string& text) : Tokenizer()
{
    SetText(text);
}

Tokenizer::Tokenizer(const char* text) : Tokenizer()
{
    SetText(text);
}

Tokenizer::Tokenizer(const Tokenizer& other) : Tokenizer()
{
    *this = other;
}

Tokenizer& Tokenizer::operator=(const Tokenizer& other)
{
    if (this == &other)
        return *this;
    m_delimiters = other.m_delimiters;
    m_source = other.m_source;
    // The other's buffer was split with the delimiters in force then; copying its bytes keeps the
    // same tokens, and the token starts are rebuilt to point into this object's own buffer.
    m_buffer = other.m_buffer;
    m_tokens.clear();
    for (char* start : other.m_tokens)
        m_tokens.push_back(&m_buffer[size_t(start - other.m_buffer.c_str())]);
    m_ok = other.m_ok;
    m_extractions = other.m_extractions;
    m_nextToken = other.m_nextToken;
    return *this;
}

void Tokenizer::SetText(const hlx::fixed_string& text)
{
    if (&text != &m_source)
        m_source = text;
    m_ok = true;
    m_extractions = 0;
    m_nextToken = 0;
    Split();
}

void Tokenizer::SetText(const char* text)
{
    m_source = OrEmpty(text);
    m_ok = true;
    m_extractions = 0;
    m_nextToken = 0;
    Split();
}

void Tokenizer::Rewind()
{
    SetText(m_source);
}

void Tokenizer::SetDelimiters(const char* delimiters)
{
    m_delimiters = delimiters ? delimiters : k_default_delimiters;
}

void Tokenizer::Split()
{
    m_buffer = m_source;
    m_tokens.clear();
    bool mayStart = true;
    for (uint32_t i = 0; i < m_buffer.size(); ++i) {
        char c = m_buffer[i];
        // The delimiter set's own terminator counts: an embedded NUL is a delimiter.
        if (c == '\0' || std::strchr(m_delimiters, c)) {
            m_buffer[i] = '\0';
            mayStart = true;
        } else if (mayStart) {
            m_tokens.push_back(&m_buffer[i]);
            mayStart = false;
        }
    }
}

const char* Tokenizer::NextToken()
{
    if (m_nextToken >= m_tokens.size()) {
        m_ok = false;
        return nullptr;
    }
    ++m_extractions;
    return m_tokens[m_nextToken++];
}

// Numbers must use the whole token and fit their type; the parsed value is stored either way.
Tokenizer& Tokenizer::operator>>(uint64_t& value)
{
    const char* token = NextToken();
    if (!token)
        return *this;
    char* end = nullptr;
    errno = 0;
    unsigned long long parsed = std::strtoull(token, &end, 10);
    // strtoull quietly negates "-5" into a huge count; a size is never negative.
    const char* first = token;
    while (*first == ' ' || *first == '\t')
        ++first;
    if (*first == '-')
        m_ok = false;
    value = parsed;
    if (end == token || *end != '\0' || errno == ERANGE)
        m_ok = false;
    return *this;
}

Tokenizer& Tokenizer::operator>>(long& value)
{
    const char* token = NextToken();
    if (!token)
        return *this;
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(token, &end, 10);
    value = parsed;
    if (end == token || *end != '\0' || errno == ERANGE)
        m_ok = false;
    return *this;
}

Tokenizer& Tokenizer::operator>>(float& value)
{
    const char* token = NextToken();
    if (!token)
        return *this;
    char* end = nullptr;
    errno = 0;
    double parsed = std::strtod(token, &end);
    if (end == token || *end != '\0' || errno == ERANGE)
        m_ok = false;
    // NaN, infinities and values beyond float's range are refused: storing them would hand callers a
    // number they cannot safely convert.
    if (!std::isfinite(parsed)) {
        m_ok = false;
        parsed = 0.0;
    } else if (parsed > FLT_MAX) {
        m_ok = false;
        parsed = FLT_MAX;
    } else if (parsed < -FLT_MAX) {
        m_ok = false;
        parsed = -FLT_MAX;
    }
    value = static_cast<float>(parsed);
    return *this;
}

Tokenizer& Tokenizer::operator>>(hlx::string& value)
{
    if (const char* token = NextToken())
        value = token;
    return *this;
}

Tokenizer& Tokenizer::operator>>(hlx::fixed_string& value)
{
    if (const char* token = NextToken())
        value = token;
    return *this;
}

Tokenizer& Tokenizer::operator>>(Skip)
{
    NextToken();
    return *this;
}

} // namespace HLX
