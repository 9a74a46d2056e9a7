#pragma once
// One pool for many small containers.
//
// A pool handle only shares its pool with its copies once the pool exists; a container built from a
// copy of a handle that has none starts a pool of its own (16 blocks and two headers, however few
// elements it ever holds). Owners of many small containers of one kind (a slice list per bundle
// entry, a delta list per patched file) make the pool first, then build every container from the
// handle, so that all of them draw their nodes from the one pool.
#include <stddef.h>

#include "core/allocator.h"

namespace HLX {

using PoolHandle = hlx::fixed_size_allocator<hlx::allocator>;

// Makes the pool behind handle, sized for nodes of nodeSize bytes, unless it has one. When memory is
// short it makes none and every container falls back to a pool of its own.
inline const PoolHandle& SharedPool(PoolHandle& handle, size_t nodeSize)
{
    if (!handle.get_pool())
        handle.deallocate(handle.allocate(nodeSize), nodeSize);
    return handle;
}

} // namespace HLX
