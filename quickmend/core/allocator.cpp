#include "core/allocator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hlx {

namespace {

size_t RoundUp(size_t value, size_t to)
{
    return (value + to - 1) / to * to;
}

// Pieces are laid out as header, chunk header, blocks; both headers are padded so blocks stay aligned.
const size_t k_pool_header_bytes = RoundUp(sizeof(fixed_size_helper), k_block_alignment);
const size_t k_chunk_header_bytes = RoundUp(sizeof(fixed_size_helper::chunk), k_block_alignment);

// Largest piece the pool asks for; keeps every size computation far from overflow.
const size_t k_max_piece = size_t(1) << 40;

} // namespace

namespace detail {
void fatal_size(const char* what, const char* reason)
{
    std::fprintf(stderr, "%s: %s\n", what, reason);
    std::abort();
}
} // namespace detail

void* allocator::allocate(size_t size, unsigned /*flags*/)
{
    return ::operator new(size);
}

void* allocator::allocate(size_t size, size_t /*alignment*/, size_t /*offset*/, unsigned /*flags*/)
{
    return ::operator new(size);
}

void allocator::deallocate(void* p, size_t /*size*/)
{
    ::operator delete(p);
}

fixed_size_helper* fixed_size_helper::create(allocate_helper& upstream, size_t blockSize,
                                             uint32_t blocksPerChunk, uint32_t maxBlocksPerChunk)
{
    if (blockSize < sizeof(void*))
        blockSize = sizeof(void*);
    if (blockSize > UINT32_MAX / 2)
        return nullptr;
    blockSize = RoundUp(blockSize, k_block_alignment);

    uint32_t count = blocksPerChunk ? blocksPerChunk : k_default_blocks;
    size_t blockBytes = size_t(count) * blockSize;
    if (blockBytes / blockSize != count || blockBytes > k_max_piece)
        return nullptr;

    char* piece = static_cast<char*>(
        upstream.allocate(k_pool_header_bytes + k_chunk_header_bytes + blockBytes, 0));
    if (!piece)
        return nullptr;

    fixed_size_helper* pool = new (piece) fixed_size_helper();
    chunk* first = new (piece + k_pool_header_bytes) chunk();
    first->next = nullptr;
    first->start = piece + k_pool_header_bytes + k_chunk_header_bytes;
    first->current = first->start;
    first->end = first->start + blockBytes;

    pool->m_free = nullptr;
    pool->m_first = first;
    pool->m_last = first;
    pool->m_zero = 0;
    pool->m_flags = flag_may_grow | flag_owns_header | handle_one;
    pool->m_blocks_per_chunk = blocksPerChunk;
    pool->m_block_size = static_cast<uint32_t>(blockSize);
    pool->m_max_blocks = maxBlocksPerChunk;
    return pool;
}

bool fixed_size_helper::add_chunk(allocate_helper& upstream)
{
    size_t count = m_blocks_per_chunk ? m_blocks_per_chunk : k_default_blocks;
    if (m_last)
        count = size_t(m_last->end - m_last->start) * 2 / m_block_size;
    if (m_max_blocks && count > m_max_blocks)
        count = m_max_blocks;
    size_t blockBytes = count * m_block_size;
    if (count == 0 || blockBytes / m_block_size != count || blockBytes > k_max_piece)
        return false;

    char* piece = static_cast<char*>(upstream.allocate(k_chunk_header_bytes + blockBytes, 0));
    if (!piece)
        return false;
    chunk* c = new (piece) chunk();
    c->next = nullptr;
    c->start = piece + k_chunk_header_bytes;
    c->current = c->start;
    c->end = c->start + blockBytes;
    if (m_last)
        m_last->next = c;
    else
        m_first = c;
    m_last = c;
    return true;
}

void* fixed_size_helper::allocate(allocate_helper& upstream)
{
    void* block = nullptr;
    if (m_free) {
        block = m_free;
        std::memcpy(&m_free, block, sizeof(void*));
    } else {
        if (!m_last || m_last->current >= m_last->end) {
            if (!(m_flags & flag_may_grow) || !add_chunk(upstream))
                return nullptr;
        }
        block = m_last->current;
        m_last->current += m_block_size;
    }
    std::memset(block, k_fill_allocated, m_block_size);
    return block;
}

void fixed_size_helper::deallocate(void* p)
{
    if (!p)
        return;
    std::memset(p, k_fill_freed, m_block_size);
    std::memcpy(p, &m_free, sizeof(void*));
    m_free = p;
}

void fixed_size_helper::release(allocate_helper& upstream)
{
    chunk* c = m_first;
    if (c && !(m_flags & flag_first_chunk_separate))
        c = c->next; // lies in the header's piece
    while (c) {
        chunk* next = c->next;
        upstream.deallocate(c, size_t(c->end - c->start) + k_chunk_header_bytes);
        c = next;
    }
    if (m_flags & flag_owns_header) {
        size_t firstBytes = m_first ? size_t(m_first->end - m_first->start) : 0;
        // The object lives in the piece being returned: nothing may touch it afterwards.
        upstream.deallocate(this, firstBytes + k_pool_header_bytes + k_chunk_header_bytes);
    }
}

stack_allocator::stack_allocator(const char* name, uintptr_t userWord)
    : m_name(name), m_header(nullptr), m_upstream("heap")
{
    m_header = new (m_buffer) header();
    chunk* first = new (m_buffer + RoundUp(sizeof(header), k_block_alignment)) chunk();
    first->next = nullptr;
    first->start = m_buffer + RoundUp(sizeof(header), k_block_alignment) + RoundUp(sizeof(chunk), k_block_alignment);
    first->end = m_buffer + k_buffer_size;

    m_header->current = first->start;
    m_header->end = first->end;
    m_header->first = first;
    m_header->last = first;
    m_header->user = userWord;
    m_header->flags = 1u << 3; // one handle
    m_header->zero = 0;
}

stack_allocator::~stack_allocator()
{
    // The first chunk lies in m_buffer; only heap chunks go back.
    chunk* c = m_header->first->next;
    while (c) {
        chunk* next = c->next;
        m_upstream.deallocate(c, size_t(c->end - reinterpret_cast<char*>(c)));
        c = next;
    }
}

bool stack_allocator::add_chunk(size_t minimum)
{
    const size_t chunkHeader = RoundUp(sizeof(chunk), k_block_alignment);
    // Chunks double from 4 KiB up to 1 MiB; a larger request gets a chunk of its own size.
    size_t previous = size_t(m_header->last->end - m_header->last->start);
    size_t bytes = previous * 2;
    if (bytes < 4096)
        bytes = 4096;
    if (bytes > (size_t(1) << 20))
        bytes = size_t(1) << 20;
    if (bytes < minimum)
        bytes = minimum;
    if (bytes > k_max_piece)
        return false;

    char* piece = static_cast<char*>(m_upstream.allocate(chunkHeader + bytes));
    if (!piece)
        return false;
    chunk* c = new (piece) chunk();
    c->next = nullptr;
    c->start = piece + chunkHeader;
    c->end = c->start + bytes;
    m_header->last->next = c;
    m_header->last = c;
    m_header->current = c->start;
    m_header->end = c->end;
    return true;
}

void* stack_allocator::allocate(size_t size, unsigned flags)
{
    return allocate(size, k_block_alignment, 0, flags);
}

void* stack_allocator::allocate(size_t size, size_t alignment, size_t /*offset*/, unsigned /*flags*/)
{
    if (alignment < k_block_alignment)
        alignment = k_block_alignment;
    if ((alignment & (alignment - 1)) != 0 || size > k_max_piece)
        return nullptr;
    size_t need = RoundUp(size ? size : 1, k_block_alignment);

    uintptr_t cur = RoundUp(reinterpret_cast<uintptr_t>(m_header->current), alignment);
    uintptr_t end = reinterpret_cast<uintptr_t>(m_header->end);
    if (cur > end || end - cur < need) {
        if (!add_chunk(need + alignment))
            return nullptr;
        cur = RoundUp(reinterpret_cast<uintptr_t>(m_header->current), alignment);
    }
    char* p = m_header->current + (cur - reinterpret_cast<uintptr_t>(m_header->current));
    m_header->current = p + need;
    return p;
}

size_t stack_allocator::heap_chunks() const
{
    size_t n = 0;
    for (const chunk* c = m_header->first->next; c; c = c->next)
        ++n;
    return n;
}

} // namespace hlx
