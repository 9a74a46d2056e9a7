#pragma once
// Splits one line of text at delimiter characters and extracts typed values from the pieces.
//
// Extractions chain (tok >> a >> b); once one fails, IsOk() stays false until the text is set again.
#include <cstdint>

#include "core/allocator.h"
#include "core/hlxstring.h"
#include "core/vector.h"

namespace HLX {

class Tokenizer {
public:
    struct Skip {};
    // Discards one token: tok >> Tokenizer::skip.
    static constexpr Skip skip{};

    static const char* const k_default_delimiters; // blank, tab, carriage return, line feed

    Tokenizer();
    explicit Tokenizer(const hlx::fixed_string& text);
    explicit Tokenizer(const char* text);
    // A copy splits its own copy of the text and carries on from the same token.
    Tokenizer(const Tokenizer& other);
    Tokenizer& operator=(const Tokenizer& other);

    void SetText(const hlx::fixed_string& text);
    void SetText(const char* text);
    void Rewind();
    // The caller keeps the text alive; it applies from the next SetText or Rewind. Null restores the
    // default set.
    void SetDelimiters(const char* delimiters);

    // The next token, or null (and IsOk() false) when none is left.
    const char* NextToken();

    Tokenizer& operator>>(uint64_t& value);
    Tokenizer& operator>>(long& value);
    Tokenizer& operator>>(float& value);
    Tokenizer& operator>>(hlx::string& value);
    Tokenizer& operator>>(hlx::fixed_string& value);
    Tokenizer& operator>>(Skip);

    bool IsOk() const { return m_ok; }
    uint32_t GetTokenCount() const { return static_cast<uint32_t>(m_tokens.size()); }

private:
    void Split();

    bool m_ok;
    uint32_t m_extractions;
    uint32_t m_nextToken;
    const char* m_delimiters;
    hlx::fixed_string m_source;
    hlx::fixed_string m_buffer; // m_source with every delimiter replaced by NUL
    // Sixteen token starts fit inline.
    hlx::vector<char*, hlx::fixed_storage_allocator<16 * sizeof(char*)>> m_tokens;
};

} // namespace HLX
