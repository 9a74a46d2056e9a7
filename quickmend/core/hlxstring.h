#pragma once
// Counted, NUL-terminated byte strings over a named allocator.
//
// Capacity is exact (length + 1), never doubled: strings are written once and read many times.
// hlx::fixed_string keeps up to 31 characters inside the object, so it must never be copied bytewise;
// containers copy-construct and destroy it.
//
// Lengths are 32-bit. An operation whose result would not fit leaves the string unchanged.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "core/allocator.h"

namespace hlx {

namespace detail {

// How many characters every constructor reserves first: the inline size of a fixed-storage
// allocator less the terminator, nothing for the others.
template <class Allocator>
struct initial_reserve {
    static constexpr uint32_t value = 0;
};
template <size_t N>
struct initial_reserve<fixed_storage_allocator<N>> {
    static_assert(N >= 1, "the inline buffer must hold the terminator");
    static constexpr uint32_t value = static_cast<uint32_t>(N - 1);
};

inline size_t text_length(const char* text)
{
    return text ? std::strlen(text) : 0;
}
inline size_t text_length(const wchar_t* text)
{
    return text ? std::wcslen(text) : 0;
}
inline size_t text_length(const char* text, size_t maxLength)
{
    return text ? strnlen(text, maxLength) : 0;
}
inline size_t text_length(const wchar_t* text, size_t maxLength)
{
    return text ? wcsnlen(text, maxLength) : 0;
}
// Formats into buffer (capacity bytes, terminator included); output that does not fit is cut to
// capacity - 1 characters. Returns the length written; 0 on a formatting error.
size_t format_bounded(char* buffer, size_t capacity, const char* fmt, va_list args);

inline int text_compare(const char* a, const char* b, size_t n)
{
    return std::strncmp(a, b, n);
}
inline int text_compare(const wchar_t* a, const wchar_t* b, size_t n)
{
    return std::wcsncmp(a, b, n);
}

} // namespace detail

template <class Allocator, class CharT = char>
class basic_string {
public:
    using value_type = CharT;
    using allocator_type = Allocator;
    using size_type = uint32_t;

    // Longest length a string can have: the capacity (length + 1) must fit in 32 bits.
    static constexpr size_t max_length = UINT32_MAX - 1;

    basic_string() : m_length(0), m_capacity(0), m_data(nullptr), m_allocator() { reserve_initial(); }

    explicit basic_string(const Allocator& alloc)
        : m_length(0), m_capacity(0), m_data(nullptr), m_allocator(alloc)
    {
        reserve_initial();
    }

    basic_string(const CharT* text, const Allocator& alloc = Allocator())
        : m_length(0), m_capacity(0), m_data(nullptr), m_allocator(alloc)
    {
        reserve_initial();
        assign(text, detail::text_length(text));
    }

    basic_string(const CharT* text, size_t maxLength, const Allocator& alloc = Allocator())
        : m_length(0), m_capacity(0), m_data(nullptr), m_allocator(alloc)
    {
        reserve_initial();
        assign(text, detail::text_length(text, maxLength));
    }

    // A copy holds exactly the source's characters; a source without a buffer gives a copy without one.
    basic_string(const basic_string& other)
        : m_length(0), m_capacity(0), m_data(nullptr), m_allocator(other.m_allocator)
    {
        reserve_initial();
        if (other.m_data)
            assign(other.m_data, other.m_length);
    }

    ~basic_string() { release(m_data, m_capacity); }

    basic_string& operator=(const basic_string& other)
    {
        if (this != &other)
            assign(other.data_or_empty(), other.m_length);
        return *this;
    }
    template <class OtherAllocator>
    basic_string& operator=(const basic_string<OtherAllocator, CharT>& other)
    {
        return assign(other.c_str() ? other.c_str() : empty_text(), other.size());
    }
    basic_string& operator=(const CharT* text) { return assign(text, detail::text_length(text)); }

    // Makes room for n characters and the terminator. False when n is too large or memory is short.
    bool reserve(size_t n)
    {
        if (n > max_length)
            return false;
        if (n + 1 <= m_capacity)
            return true;
        CharT* fresh = take(n + 1);
        if (!fresh)
            return false;
        if (m_data)
            std::memcpy(fresh, m_data, m_length * sizeof(CharT));
        fresh[m_length] = CharT(0);
        release(m_data, m_capacity);
        m_data = fresh;
        m_capacity = static_cast<uint32_t>(n + 1);
        return true;
    }

    // The text may lie inside this string's own buffer.
    basic_string& assign(const CharT* text, size_t n)
    {
        if (n > max_length || (n && !text))
            return *this;
        if (m_capacity < n + 1) {
            CharT* fresh = take(n + 1);
            if (!fresh)
                return *this;
            if (n)
                std::memcpy(fresh, text, n * sizeof(CharT));
            release(m_data, m_capacity);
            m_data = fresh;
            m_capacity = static_cast<uint32_t>(n + 1);
        } else if (n) {
            std::memmove(m_data, text, n * sizeof(CharT));
        }
        m_data[n] = CharT(0);
        m_length = static_cast<uint32_t>(n);
        return *this;
    }

    // The text may lie inside this string's own buffer.
    basic_string& append(const CharT* text, size_t n)
    {
        if (n == 0 || !text)
            return *this;
        if (n > max_length - m_length)
            return *this;
        size_t total = size_t(m_length) + n;
        if (total >= m_capacity) {
            CharT* fresh = take(total + 1);
            if (!fresh)
                return *this;
            if (m_data)
                std::memcpy(fresh, m_data, m_length * sizeof(CharT));
            std::memcpy(fresh + m_length, text, n * sizeof(CharT));
            release(m_data, m_capacity);
            m_data = fresh;
            m_capacity = static_cast<uint32_t>(total + 1);
        } else {
            std::memmove(m_data + m_length, text, n * sizeof(CharT));
        }
        m_length = static_cast<uint32_t>(total);
        m_data[m_length] = CharT(0);
        return *this;
    }
    basic_string& append(const CharT* text) { return append(text, detail::text_length(text)); }
    template <class OtherAllocator>
    basic_string& append(const basic_string<OtherAllocator, CharT>& other)
    {
        return append(other.c_str(), other.size());
    }

    basic_string& push_back(CharT c) { return append(&c, 1); }

    void resize(size_t n, CharT c = CharT(0))
    {
        if (!reserve(n))
            return;
        for (size_t i = m_length; i < n; ++i)
            m_data[i] = c;
        m_data[n] = CharT(0);
        m_length = static_cast<uint32_t>(n);
    }

    void clear() { assign(empty_text(), 0); }

    // printf-style formatting (char strings only). The buffer grows to sizeHint when smaller; output
    // that does not fit is cut to capacity - 1 characters. The arguments may point into this string.
    __attribute__((format(printf, 3, 4))) basic_string& format(size_t sizeHint, const char* fmt, ...)
        requires(sizeof(CharT) == 1)
    {
        va_list args;
        va_start(args, fmt);
        vformat(sizeHint, fmt, args);
        va_end(args);
        return *this;
    }
    basic_string& vformat(size_t sizeHint, const char* fmt, va_list args)
        requires(sizeof(CharT) == 1)
    {
        size_t capacity = sizeHint > m_capacity ? sizeHint : m_capacity;
        if (capacity == 0 || capacity - 1 > max_length || !fmt)
            return *this;
        // Formatted into scratch memory first: an argument may point into the current buffer.
        char local[1024];
        char* scratch = capacity <= sizeof(local) ? local : static_cast<char*>(::operator new(capacity));
        size_t length = detail::format_bounded(scratch, capacity, fmt, args);
        if (sizeHint > m_capacity)
            reserve(sizeHint - 1);
        if (m_capacity >= length + 1) {
            std::memcpy(m_data, scratch, length);
            m_data[length] = 0;
            m_length = static_cast<uint32_t>(length);
        }
        if (scratch != local)
            ::operator delete(scratch);
        return *this;
    }

    uint32_t size() const { return m_length; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    bool empty() const { return m_length == 0; }
    // Null for a string that never had a buffer.
    const CharT* c_str() const { return m_data; }
    const CharT* end() const { return m_data + m_length; }
    CharT& operator[](size_t i) { return m_data[i]; }
    const CharT& operator[](size_t i) const { return m_data[i]; }
    const Allocator& get_allocator() const { return m_allocator; }

private:
    static const CharT* empty_text()
    {
        static const CharT nothing[1] = {CharT(0)};
        return nothing;
    }
    const CharT* data_or_empty() const { return m_data ? m_data : empty_text(); }

    void reserve_initial()
    {
        if (detail::initial_reserve<Allocator>::value)
            reserve(detail::initial_reserve<Allocator>::value);
    }
    CharT* take(size_t count) { return static_cast<CharT*>(m_allocator.allocate(count * sizeof(CharT))); }
    void release(CharT* p, uint32_t count)
    {
        if (p)
            m_allocator.deallocate(p, size_t(count) * sizeof(CharT));
    }

    uint32_t m_length;
    uint32_t m_capacity;
    CharT* m_data;
    Allocator m_allocator;
};

using string = basic_string<allocator>;
using fixed_string = basic_string<fixed_storage_allocator<32>>;
using wstring = basic_string<allocator, wchar_t>;

// Three-way compare: the common prefix (stopping at an embedded NUL), then the shorter first.
template <class A1, class A2, class CharT>
int compare(const basic_string<A1, CharT>& a, const basic_string<A2, CharT>& b)
{
    uint32_t common = a.size() < b.size() ? a.size() : b.size();
    if (common) {
        int r = detail::text_compare(a.c_str(), b.c_str(), common);
        if (r != 0)
            return r;
    }
    if (a.size() < b.size())
        return -1;
    if (a.size() > b.size())
        return 1;
    return 0;
}

template <class A1, class A2, class CharT>
bool operator<(const basic_string<A1, CharT>& a, const basic_string<A2, CharT>& b)
{
    return compare(a, b) < 0;
}

template <class A1, class A2, class CharT>
bool operator==(const basic_string<A1, CharT>& a, const basic_string<A2, CharT>& b)
{
    return a.size() == b.size() && (a.size() == 0 || std::memcmp(a.c_str(), b.c_str(), a.size() * sizeof(CharT)) == 0);
}
template <class A1, class A2, class CharT>
bool operator!=(const basic_string<A1, CharT>& a, const basic_string<A2, CharT>& b)
{
    return !(a == b);
}

template <class A, class CharT>
bool operator==(const basic_string<A, CharT>& a, const CharT* text)
{
    size_t n = detail::text_length(text);
    return n == a.size() && (n == 0 || std::memcmp(a.c_str(), text, n * sizeof(CharT)) == 0);
}
template <class A, class CharT>
bool operator==(const CharT* text, const basic_string<A, CharT>& a)
{
    return a == text;
}
template <class A, class CharT>
bool operator!=(const basic_string<A, CharT>& a, const CharT* text)
{
    return !(a == text);
}
template <class A, class CharT>
bool operator!=(const CharT* text, const basic_string<A, CharT>& a)
{
    return !(a == text);
}

} // namespace hlx
