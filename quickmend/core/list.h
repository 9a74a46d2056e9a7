#pragma once
// A doubly linked list with a sentinel node and a count; nodes come from the list's own allocator
// (usually a pool) and hold the value by copy.
#include <cstddef>
#include <new>
#include <type_traits>

#include "core/allocator.h"

namespace hlx {

template <class T, class Allocator = allocator>
class list {
public:
    struct node_base {
        node_base* next;
        node_base* prev;
    };
    struct node : node_base {
        explicit node(const T& v) : value(v) {}
        T value;
    };

    template <bool Const>
    class basic_iterator {
    public:
        using value_type = std::conditional_t<Const, const T, T>;
        using base_type = std::conditional_t<Const, const node_base, node_base>;

        basic_iterator() : m_node(nullptr) {}
        explicit basic_iterator(base_type* n) : m_node(n) {}
        template <bool C = Const, class = std::enable_if_t<C>>
        basic_iterator(const basic_iterator<false>& other) : m_node(other.base())
        {
        }

        value_type& operator*() const { return static_cast<std::conditional_t<Const, const node, node>*>(m_node)->value; }
        value_type* operator->() const { return &**this; }
        basic_iterator& operator++()
        {
            m_node = m_node->next;
            return *this;
        }
        basic_iterator operator++(int)
        {
            basic_iterator old = *this;
            m_node = m_node->next;
            return old;
        }
        basic_iterator& operator--()
        {
            m_node = m_node->prev;
            return *this;
        }
        bool operator==(const basic_iterator& o) const { return m_node == o.m_node; }
        bool operator!=(const basic_iterator& o) const { return m_node != o.m_node; }
        base_type* base() const { return m_node; }

    private:
        base_type* m_node;
    };
    using iterator = basic_iterator<false>;
    using const_iterator = basic_iterator<true>;

    list() : m_count(0), m_allocator() { reset(); }
    explicit list(const Allocator& alloc) : m_count(0), m_allocator(alloc) { reset(); }
    list(const list& other) : m_count(0), m_allocator(other.m_allocator)
    {
        reset();
        for (const T& v : other)
            push_back(v);
    }
    ~list() { clear(); }

    list& operator=(const list& other)
    {
        if (this != &other) {
            clear();
            for (const T& v : other)
                push_back(v);
        }
        return *this;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    T& front() { return static_cast<node*>(m_sentinel.next)->value; }
    const T& front() const { return static_cast<const node*>(m_sentinel.next)->value; }
    T& back() { return static_cast<node*>(m_sentinel.prev)->value; }
    const T& back() const { return static_cast<const node*>(m_sentinel.prev)->value; }

    iterator begin() { return iterator(m_sentinel.next); }
    iterator end() { return iterator(&m_sentinel); }
    const_iterator begin() const { return const_iterator(m_sentinel.next); }
    const_iterator end() const { return const_iterator(&m_sentinel); }

    // The value may be an element of this list.
    void push_back(const T& value)
    {
        void* memory = m_allocator.allocate(sizeof(node));
        if (!memory)
            detail::fatal_size("hlx::list", "out of memory");
        node* n = new (memory) node(value);
        n->next = &m_sentinel;
        n->prev = m_sentinel.prev;
        m_sentinel.prev->next = n;
        m_sentinel.prev = n;
        ++m_count;
    }

    void pop_front()
    {
        if (m_count)
            unlink(m_sentinel.next);
    }
    void pop_back()
    {
        if (m_count)
            unlink(m_sentinel.prev);
    }

    // Removes the element at position; returns the position after it.
    iterator erase(iterator position)
    {
        node_base* n = position.base();
        if (!n || n == &m_sentinel)
            return end();
        node_base* next = n->next;
        unlink(n);
        return iterator(next);
    }

    void clear()
    {
        while (m_count)
            unlink(m_sentinel.next);
    }

private:
    void reset()
    {
        m_sentinel.next = &m_sentinel;
        m_sentinel.prev = &m_sentinel;
    }

    void unlink(node_base* b)
    {
        b->prev->next = b->next;
        b->next->prev = b->prev;
        --m_count;
        node* n = static_cast<node*>(b);
        n->~node();
        m_allocator.deallocate(n, sizeof(node));
    }

    node_base m_sentinel; // next = first, prev = last
    size_t m_count;
    Allocator m_allocator;
};

} // namespace hlx
