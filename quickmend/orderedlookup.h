#pragma once
// Floor look-up in an hlx::map: the entry with the greatest key not above a given key.
// Range indexes (delta target offsets, bundle file offsets) need it to find the range that
// holds a position.
#include "core/map.h"

namespace HLX {

// The entry with the greatest key <= key, or end() when every key is above it.
template <class Map, class Key>
typename Map::iterator FindFloor(Map& map, const Key& key)
{
    using Base = hlx::detail::rb_node_base;
    Base* header = map.end().base();
    Base* best = header;
    for (Base* x = header->parent; x;) { // the header's parent link is the root
        if (key < static_cast<typename Map::node*>(x)->key) {
            x = x->left;
        } else {
            best = x;
            x = x->right;
        }
    }
    return typename Map::iterator(best);
}

} // namespace HLX
