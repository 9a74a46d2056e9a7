#pragma once
// A growable array over a named allocator.
//
// Elements are always copy-constructed into new storage and destroyed in the old, never moved bytewise:
// a fixed string points into itself.
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/allocator.h"

namespace hlx {

template <class T, class Allocator = allocator>
class vector {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    static constexpr size_t max_size = SIZE_MAX / sizeof(T);

    vector() : m_begin(nullptr), m_end(nullptr), m_capacity_end(nullptr), m_allocator() {}
    explicit vector(const Allocator& alloc)
        : m_begin(nullptr), m_end(nullptr), m_capacity_end(nullptr), m_allocator(alloc)
    {
    }
    vector(const vector& other)
        : m_begin(nullptr), m_end(nullptr), m_capacity_end(nullptr), m_allocator(other.m_allocator)
    {
        reserve(other.size());
        for (const T* p = other.m_begin; p != other.m_end; ++p)
            new (m_end++) T(*p);
    }
    ~vector()
    {
        clear();
        release_storage();
    }

    vector& operator=(const vector& other)
    {
        if (this == &other)
            return *this;
        size_t n = other.size();
        reserve(n);
        size_t common = size() < n ? size() : n;
        for (size_t i = 0; i < common; ++i)
            m_begin[i] = other.m_begin[i];
        for (size_t i = common; i < n; ++i)
            new (m_end++) T(other.m_begin[i]);
        while (size() > n)
            (--m_end)->~T();
        return *this;
    }

    size_t size() const { return size_t(m_end - m_begin); }
    size_t capacity() const { return size_t(m_capacity_end - m_begin); }
    bool empty() const { return m_begin == m_end; }

    T& operator[](size_t i) { return m_begin[i]; }
    const T& operator[](size_t i) const { return m_begin[i]; }
    T* begin() { return m_begin; }
    T* end() { return m_end; }
    const T* begin() const { return m_begin; }
    const T* end() const { return m_end; }
    T& back() { return m_end[-1]; }
    const T& back() const { return m_end[-1]; }

    // Default-constructs a new last element and returns it.
    T& emplace_back()
    {
        if (m_end == m_capacity_end)
            reserve(grown_capacity());
        new (m_end) T();
        return *m_end++;
    }

    // The value may be an element of this vector.
    void push_back(const T& value)
    {
        if (m_end != m_capacity_end) {
            new (m_end) T(value);
            ++m_end;
            return;
        }
        // Build the new element before the old storage goes.
        size_t n = size();
        size_t grown = grown_capacity();
        T* fresh = take(grown);
        new (fresh + n) T(value);
        move_into(fresh, grown);
        ++m_end;
    }

    void clear()
    {
        while (m_end != m_begin)
            (--m_end)->~T();
    }

    void reserve(size_t n)
    {
        if (n <= capacity())
            return;
        T* fresh = take(n);
        move_into(fresh, n);
    }

    const Allocator& get_allocator() const { return m_allocator; }

private:
    // capacity + 8 while below 8 elements, else capacity + capacity / 2.
    size_t grown_capacity() const
    {
        size_t c = capacity();
        size_t step = c < 8 ? 8 : c / 2;
        if (c > max_size - step)
            detail::fatal_size("hlx::vector", "size overflow");
        return c + step;
    }

    T* take(size_t n)
    {
        if (n > max_size)
            detail::fatal_size("hlx::vector", "size overflow");
        void* p = m_allocator.allocate(n * sizeof(T));
        if (!p)
            detail::fatal_size("hlx::vector", "out of memory");
        return static_cast<T*>(p);
    }

    // Copies the elements into fresh storage of n elements, destroys them here and switches over.
    void move_into(T* fresh, size_t n)
    {
        size_t count = size();
        for (size_t i = 0; i < count; ++i)
            new (fresh + i) T(m_begin[i]);
        clear();
        release_storage();
        m_begin = fresh;
        m_end = fresh + count;
        m_capacity_end = fresh + n;
    }

    void release_storage()
    {
        if (m_begin)
            m_allocator.deallocate(m_begin, capacity() * sizeof(T));
        m_begin = m_end = m_capacity_end = nullptr;
    }

    T* m_begin;
    T* m_end;
    T* m_capacity_end;
    Allocator m_allocator;
};

} // namespace hlx
