#pragma once
// Names kept once for the whole process.
//
// A tree of 100,000 files appears in several lists at once (the installed version, the target, the
// patch's old and new files, a scan); each list holding its own copy of every path would cost more
// than the rest of the list. A name_ref is one pointer to a name in the shared store: equal names
// share their bytes, copies cost a pointer, and the store gives all of its memory back once no
// name_ref is left. Names are immutable; assigning makes the ref point to another name.
#include <stddef.h>
#include <string.h>

#include <atomic>

namespace hlx {

class name_ref {
public:
    name_ref() : m_text(empty_text()) {}
    name_ref(const char* text) : m_text(intern(text, text ? strlen(text) : 0)) {}
    name_ref(const char* text, size_t length) : m_text(intern(text, length)) {}
    name_ref(const name_ref& other) : m_text(other.m_text) { retain(); }
    ~name_ref() { release(m_text); }

    name_ref& operator=(const name_ref& other)
    {
        if (m_text != other.m_text) {
            other.retain();
            release(m_text);
            m_text = other.m_text;
        }
        return *this;
    }
    name_ref& operator=(const char* text)
    {
        const char* next = intern(text, text ? strlen(text) : 0);
        release(m_text);
        m_text = next;
        return *this;
    }
    name_ref& assign(const char* text, size_t length)
    {
        const char* next = intern(text, length);
        release(m_text);
        m_text = next;
        return *this;
    }

    const char* c_str() const { return m_text; }
    size_t size() const { return strlen(m_text); }
    bool empty() const { return m_text[0] == '\0'; }

    // Names held by the store and bytes it has taken (for measurements).
    static size_t stored_names();
    static size_t stored_bytes();

private:
    static const char* empty_text();
    // The stored copy of the first length bytes of text (counted once more), or the empty text.
    static const char* intern(const char* text, size_t length);
    void retain() const
    {
        if (m_text[0] != '\0')
            live().fetch_add(1, std::memory_order_relaxed);
    }
    static void release(const char* text)
    {
        if (text[0] != '\0' && live().fetch_sub(1, std::memory_order_acq_rel) == 1)
            drop_if_unused();
    }
    static std::atomic<size_t>& live();
    static void drop_if_unused();

    const char* m_text;
};

// Byte order, shorter prefix first: the order of the strings' own comparison.
inline bool operator<(const name_ref& a, const name_ref& b)
{
    return a.c_str() != b.c_str() && strcmp(a.c_str(), b.c_str()) < 0;
}
inline bool operator==(const name_ref& a, const name_ref& b)
{
    // One stored copy per name: equal names are the same pointer.
    return a.c_str() == b.c_str();
}
inline bool operator!=(const name_ref& a, const name_ref& b)
{
    return !(a == b);
}
inline bool operator==(const name_ref& a, const char* text)
{
    return strcmp(a.c_str(), text ? text : "") == 0;
}
inline bool operator!=(const name_ref& a, const char* text)
{
    return !(a == text);
}

// The map order of name_ref keys, also between a key and plain text, so that looking a name up
// never stores it.
struct name_less {
    bool operator()(const name_ref& a, const name_ref& b) const { return a < b; }
    bool operator()(const char* a, const name_ref& b) const { return strcmp(a, b.c_str()) < 0; }
    bool operator()(const name_ref& a, const char* b) const { return strcmp(a.c_str(), b) < 0; }
};

} // namespace hlx
