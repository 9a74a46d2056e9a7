#pragma once
// An ordered map: a red-black tree whose header doubles as the end sentinel.
//
// The header's parent link is the root, its left and right links the leftmost and rightmost nodes; the
// header is red and the root black, which is how a walk recognises the header. Nodes come from the
// map's own allocator (usually a pool) and hold the key and the value by copy.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "core/allocator.h"

namespace hlx {

template <class T>
struct less {
    bool operator()(const T& a, const T& b) const { return a < b; }
};

namespace detail {

enum : uint32_t { rb_red = 0, rb_black = 1 };

struct rb_node_base {
    uint32_t colour;
    rb_node_base* parent;
    rb_node_base* left;
    rb_node_base* right;
};

// Only the header is red with no parent (empty map) or with itself as grandparent.
inline bool rb_is_header(const rb_node_base* x)
{
    return x->colour == rb_red && (!x->parent || x->parent->parent == x);
}

inline rb_node_base* rb_minimum(rb_node_base* x)
{
    while (x->left)
        x = x->left;
    return x;
}

inline rb_node_base* rb_maximum(rb_node_base* x)
{
    while (x->right)
        x = x->right;
    return x;
}

// In-order successor; the header after the last node.
inline rb_node_base* rb_next(rb_node_base* x)
{
    if (x->right)
        return rb_minimum(x->right);
    rb_node_base* p = x->parent;
    while (!rb_is_header(p) && x == p->right) {
        x = p;
        p = p->parent;
    }
    return p;
}

// In-order predecessor; from the header, the last node.
inline rb_node_base* rb_prev(rb_node_base* x)
{
    if (rb_is_header(x))
        return x->right;
    if (x->left)
        return rb_maximum(x->left);
    rb_node_base* p = x->parent;
    while (!rb_is_header(p) && x == p->left) {
        x = p;
        p = p->parent;
    }
    return p;
}

inline void rb_rotate_left(rb_node_base* x, rb_node_base& header)
{
    rb_node_base* y = x->right;
    x->right = y->left;
    if (y->left)
        y->left->parent = x;
    y->parent = x->parent;
    if (x == header.parent)
        header.parent = y;
    else if (x == x->parent->left)
        x->parent->left = y;
    else
        x->parent->right = y;
    y->left = x;
    x->parent = y;
}

inline void rb_rotate_right(rb_node_base* x, rb_node_base& header)
{
    rb_node_base* y = x->left;
    x->left = y->right;
    if (y->right)
        y->right->parent = x;
    y->parent = x->parent;
    if (x == header.parent)
        header.parent = y;
    else if (x == x->parent->right)
        x->parent->right = y;
    else
        x->parent->left = y;
    y->right = x;
    x->parent = y;
}

// Links the new node x under parent (left when asLeft) and restores the red-black rules.
inline void rb_insert(rb_node_base* x, rb_node_base* parent, bool asLeft, rb_node_base& header)
{
    x->colour = rb_red;
    x->parent = parent;
    x->left = nullptr;
    x->right = nullptr;
    if (parent == &header) {
        header.parent = x;
        header.left = x;
        header.right = x;
    } else if (asLeft) {
        parent->left = x;
        if (parent == header.left)
            header.left = x;
    } else {
        parent->right = x;
        if (parent == header.right)
            header.right = x;
    }

    while (x != header.parent && x->parent->colour == rb_red) {
        rb_node_base* xp = x->parent;
        rb_node_base* xpp = xp->parent;
        if (xp == xpp->left) {
            rb_node_base* uncle = xpp->right;
            if (uncle && uncle->colour == rb_red) {
                xp->colour = rb_black;
                uncle->colour = rb_black;
                xpp->colour = rb_red;
                x = xpp;
            } else {
                if (x == xp->right) {
                    x = xp;
                    rb_rotate_left(x, header);
                    xp = x->parent;
                }
                xp->colour = rb_black;
                xpp->colour = rb_red;
                rb_rotate_right(xpp, header);
            }
        } else {
            rb_node_base* uncle = xpp->left;
            if (uncle && uncle->colour == rb_red) {
                xp->colour = rb_black;
                uncle->colour = rb_black;
                xpp->colour = rb_red;
                x = xpp;
            } else {
                if (x == xp->left) {
                    x = xp;
                    rb_rotate_right(x, header);
                    xp = x->parent;
                }
                xp->colour = rb_black;
                xpp->colour = rb_red;
                rb_rotate_left(xpp, header);
            }
        }
    }
    header.parent->colour = rb_black;
}

inline void rb_replace_child(rb_node_base* old, rb_node_base* with, rb_node_base& header)
{
    if (old == header.parent)
        header.parent = with;
    else if (old == old->parent->left)
        old->parent->left = with;
    else
        old->parent->right = with;
}

// Unlinks z and restores the red-black rules; the caller frees z.
inline void rb_erase(rb_node_base* z, rb_node_base& header)
{
    rb_node_base* x = nullptr;
    rb_node_base* xParent = nullptr;
    uint32_t removedColour = z->colour;

    if (z->left && z->right) {
        // Put z's successor y in z's place.
        rb_node_base* y = rb_minimum(z->right);
        removedColour = y->colour;
        x = y->right;
        if (y == z->right) {
            xParent = y;
        } else {
            xParent = y->parent;
            if (x)
                x->parent = y->parent;
            y->parent->left = x;
            y->right = z->right;
            z->right->parent = y;
        }
        y->left = z->left;
        z->left->parent = y;
        rb_replace_child(z, y, header);
        y->parent = z->parent;
        y->colour = z->colour;
    } else {
        x = z->left ? z->left : z->right;
        xParent = z->parent;
        if (x)
            x->parent = z->parent;
        rb_replace_child(z, x, header);
        if (header.left == z)
            header.left = z->right ? rb_minimum(x) : (z->parent == &header ? &header : z->parent);
        if (header.right == z)
            header.right = z->left ? rb_maximum(x) : (z->parent == &header ? &header : z->parent);
    }

    if (removedColour == rb_red)
        return;
    while (x != header.parent && (!x || x->colour == rb_black)) {
        if (x == xParent->left) {
            rb_node_base* w = xParent->right;
            if (w->colour == rb_red) {
                w->colour = rb_black;
                xParent->colour = rb_red;
                rb_rotate_left(xParent, header);
                w = xParent->right;
            }
            if ((!w->left || w->left->colour == rb_black) && (!w->right || w->right->colour == rb_black)) {
                w->colour = rb_red;
                x = xParent;
                xParent = xParent->parent;
            } else {
                if (!w->right || w->right->colour == rb_black) {
                    w->left->colour = rb_black;
                    w->colour = rb_red;
                    rb_rotate_right(w, header);
                    w = xParent->right;
                }
                w->colour = xParent->colour;
                xParent->colour = rb_black;
                if (w->right)
                    w->right->colour = rb_black;
                rb_rotate_left(xParent, header);
                x = header.parent;
                break;
            }
        } else {
            rb_node_base* w = xParent->left;
            if (w->colour == rb_red) {
                w->colour = rb_black;
                xParent->colour = rb_red;
                rb_rotate_right(xParent, header);
                w = xParent->left;
            }
            if ((!w->left || w->left->colour == rb_black) && (!w->right || w->right->colour == rb_black)) {
                w->colour = rb_red;
                x = xParent;
                xParent = xParent->parent;
            } else {
                if (!w->left || w->left->colour == rb_black) {
                    w->right->colour = rb_black;
                    w->colour = rb_red;
                    rb_rotate_left(w, header);
                    w = xParent->left;
                }
                w->colour = xParent->colour;
                xParent->colour = rb_black;
                if (w->left)
                    w->left->colour = rb_black;
                rb_rotate_right(xParent, header);
                x = header.parent;
                break;
            }
        }
    }
    if (x)
        x->colour = rb_black;
}

// Black height of the subtree, or -1 when a rule is broken (red node with a red child, unequal black
// heights, a wrong parent link).
inline int rb_black_height(const rb_node_base* x, const rb_node_base* parent)
{
    if (!x)
        return 1;
    if (x->parent != parent)
        return -1;
    if (x->colour == rb_red && ((x->left && x->left->colour == rb_red) || (x->right && x->right->colour == rb_red)))
        return -1;
    int l = rb_black_height(x->left, x);
    int r = rb_black_height(x->right, x);
    if (l < 0 || r < 0 || l != r)
        return -1;
    return l + (x->colour == rb_black ? 1 : 0);
}

} // namespace detail

template <class Key, class Value, class Allocator = allocator, class Less = less<Key>>
class map {
public:
    struct node : detail::rb_node_base {
        node(const Key& k, const Value& v) : key(k), value(v) {}
        const Key key;
        Value value;
    };

    template <bool Const>
    class basic_iterator {
    public:
        using node_type = std::conditional_t<Const, const node, node>;
        using base_type = std::conditional_t<Const, const detail::rb_node_base, detail::rb_node_base>;

        basic_iterator() : m_node(nullptr) {}
        explicit basic_iterator(base_type* n) : m_node(n) {}
        // A mutable iterator converts to a const one.
        template <bool C = Const, class = std::enable_if_t<C>>
        basic_iterator(const basic_iterator<false>& other) : m_node(other.base())
        {
        }

        node_type& operator*() const { return *static_cast<node_type*>(m_node); }
        node_type* operator->() const { return static_cast<node_type*>(m_node); }
        basic_iterator& operator++()
        {
            m_node = detail::rb_next(const_cast<detail::rb_node_base*>(m_node));
            return *this;
        }
        basic_iterator operator++(int)
        {
            basic_iterator old = *this;
            ++*this;
            return old;
        }
        basic_iterator& operator--()
        {
            m_node = detail::rb_prev(const_cast<detail::rb_node_base*>(m_node));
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

    map() : m_count(0), m_allocator(), m_less() { reset_header(); }
    explicit map(const Allocator& alloc, const Less& less = Less()) : m_count(0), m_allocator(alloc), m_less(less)
    {
        reset_header();
    }
    map(const map& other) : m_count(0), m_allocator(other.m_allocator), m_less(other.m_less)
    {
        reset_header();
        copy_from(other);
    }
    ~map() { clear(); }

    map& operator=(const map& other)
    {
        if (this != &other) {
            clear();
            copy_from(other);
        }
        return *this;
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

    // Exchanges the contents and the allocators (nodes stay with the pool they came from).
    void swap(map& other)
    {
        if (this == &other)
            return;
        std::swap(m_header.parent, other.m_header.parent);
        std::swap(m_header.left, other.m_header.left);
        std::swap(m_header.right, other.m_header.right);
        std::swap(m_count, other.m_count);
        std::swap(m_less, other.m_less);
        m_allocator.swap(other.m_allocator);
        relink_header();
        other.relink_header();
    }

    iterator begin() { return iterator(m_header.left); }
    iterator end() { return iterator(&m_header); }
    const_iterator begin() const { return const_iterator(m_header.left); }
    const_iterator end() const { return const_iterator(&m_header); }

    iterator find(const Key& key) { return iterator(find_node(key)); }
    const_iterator find(const Key& key) const { return const_iterator(find_node(key)); }
    // Looks up a value of another type that the map's order compares with keys, without making a
    // key of it.
    template <class K>
    iterator find_as(const K& key)
    {
        return iterator(find_node(key));
    }
    template <class K>
    const_iterator find_as(const K& key) const
    {
        return const_iterator(find_node(key));
    }

    // The first entry whose key is above key in the map's order, or end(). Stepping back from it finds
    // the entry with the greatest key not above key (the range that holds a position).
    iterator upper_bound(const Key& key) { return iterator(upper_bound_node(key)); }
    const_iterator upper_bound(const Key& key) const { return const_iterator(upper_bound_node(key)); }

    // An existing key keeps its value; the result says whether a node was added.
    std::pair<iterator, bool> insert(const Key& key, const Value& value)
    {
        detail::rb_node_base* parent = &m_header;
        bool asLeft = true;
        detail::rb_node_base* x = m_header.parent;
        while (x) {
            parent = x;
            const Key& k = static_cast<node*>(x)->key;
            if (m_less(key, k)) {
                asLeft = true;
                x = x->left;
            } else if (m_less(k, key)) {
                asLeft = false;
                x = x->right;
            } else {
                return {iterator(x), false};
            }
        }
        void* memory = m_allocator.allocate(sizeof(node));
        if (!memory)
            detail::fatal_size("hlx::map", "out of memory");
        node* n = new (memory) node(key, value);
        detail::rb_insert(n, parent, asLeft, m_header);
        ++m_count;
        return {iterator(n), true};
    }

    // The value of key, inserted as a default value when missing.
    Value& operator[](const Key& key)
    {
        detail::rb_node_base* n = find_node(key);
        if (n == &m_header)
            return insert(key, Value()).first->value;
        return static_cast<node*>(n)->value;
    }

    // Invalidates only iterators to the erased node.
    void erase(iterator position)
    {
        detail::rb_node_base* n = position.base();
        if (!n || n == &m_header)
            return;
        detail::rb_erase(n, m_header);
        destroy(static_cast<node*>(n));
        --m_count;
    }

    void clear()
    {
        destroy_subtree(m_header.parent);
        reset_header();
        m_count = 0;
    }

    // True when the tree keeps the red-black rules and its header links.
    bool validate() const
    {
        const detail::rb_node_base* root = m_header.parent;
        if (!root)
            return m_count == 0 && m_header.left == &m_header && m_header.right == &m_header;
        if (root->colour != detail::rb_black || detail::rb_black_height(root, &m_header) < 0)
            return false;
        return m_header.left == detail::rb_minimum(const_cast<detail::rb_node_base*>(root)) &&
               m_header.right == detail::rb_maximum(const_cast<detail::rb_node_base*>(root));
    }

    // Height of the tree (0 when empty).
    size_t height() const { return subtree_height(m_header.parent); }

private:
    void reset_header()
    {
        m_header.colour = detail::rb_red;
        m_header.parent = nullptr;
        m_header.left = &m_header;
        m_header.right = &m_header;
    }

    // After a swap: the root's parent and an empty map's end links point at this header.
    void relink_header()
    {
        if (m_header.parent)
            m_header.parent->parent = &m_header;
        else
            reset_header();
    }

    template <class K>
    detail::rb_node_base* find_node(const K& key) const
    {
        detail::rb_node_base* x = m_header.parent;
        while (x) {
            const Key& k = static_cast<node*>(x)->key;
            if (m_less(key, k))
                x = x->left;
            else if (m_less(k, key))
                x = x->right;
            else
                return x;
        }
        return const_cast<detail::rb_node_base*>(&m_header);
    }

    detail::rb_node_base* upper_bound_node(const Key& key) const
    {
        const detail::rb_node_base* best = &m_header;
        for (const detail::rb_node_base* x = m_header.parent; x;) {
            if (m_less(key, static_cast<const node*>(x)->key)) {
                best = x;
                x = x->left;
            } else {
                x = x->right;
            }
        }
        return const_cast<detail::rb_node_base*>(best);
    }

    void destroy(node* n)
    {
        n->~node();
        m_allocator.deallocate(n, sizeof(node));
    }

    // Post-order: children before their parent.
    void destroy_subtree(detail::rb_node_base* x)
    {
        while (x) {
            destroy_subtree(x->right);
            detail::rb_node_base* left = x->left;
            destroy(static_cast<node*>(x));
            x = left;
        }
    }

    detail::rb_node_base* copy_subtree(const detail::rb_node_base* x, detail::rb_node_base* parent)
    {
        if (!x)
            return nullptr;
        const node* src = static_cast<const node*>(x);
        void* memory = m_allocator.allocate(sizeof(node));
        if (!memory)
            detail::fatal_size("hlx::map", "out of memory");
        node* n = new (memory) node(src->key, src->value);
        n->colour = x->colour;
        n->parent = parent;
        n->left = nullptr;
        n->right = nullptr;
        ++m_count;
        n->left = copy_subtree(x->left, n);
        n->right = copy_subtree(x->right, n);
        return n;
    }

    void copy_from(const map& other)
    {
        if (!other.m_header.parent)
            return;
        m_header.parent = copy_subtree(other.m_header.parent, &m_header);
        m_header.left = detail::rb_minimum(m_header.parent);
        m_header.right = detail::rb_maximum(m_header.parent);
    }

    static size_t subtree_height(const detail::rb_node_base* x)
    {
        if (!x)
            return 0;
        size_t l = subtree_height(x->left);
        size_t r = subtree_height(x->right);
        return 1 + (l > r ? l : r);
    }

    detail::rb_node_base m_header; // colour, root, leftmost, rightmost
    size_t m_count;
    Allocator m_allocator;
    Less m_less;
};

} // namespace hlx
