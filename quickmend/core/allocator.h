#pragma once
// Named allocators of the core library.
//
// Every string and container holds one of these by value. They differ only in where the memory comes
// from: the global heap, a small buffer inside the owner, a pool of equal-size blocks shared by copies of
// the handle, or an arena laid over a buffer inside the owner.
#include <cstddef>
#include <cstdint>
#include <new>

namespace hlx {

namespace detail {
// Containers end the process when a size cannot be represented or memory runs out, as a failed
// global operator new does; they never hand back a half-built element.
[[noreturn]] void fatal_size(const char* what, const char* reason);
} // namespace detail

// Blocks handed out by the pool and the arena are aligned to this.
constexpr size_t k_block_alignment = alignof(std::max_align_t);

// Plain heap allocation. The name is a label for diagnostics only.
class allocator {
public:
    explicit allocator(const char* name = "heap") : m_name(name) {}

    void* allocate(size_t size, unsigned flags = 0);
    void* allocate(size_t size, size_t alignment, size_t offset, unsigned flags = 0);
    void deallocate(void* p, size_t size);

    const char* get_name() const { return m_name; }
    void swap(allocator& other)
    {
        const char* name = m_name;
        m_name = other.m_name;
        other.m_name = name;
    }

private:
    const char* m_name;
};

// Serves one request of at most N bytes from a buffer inside the object while that buffer is free;
// everything else goes to the heap. A copy never shares the buffer: it starts with its own, free.
// The object must never be copied bytewise (the buffer address identifies inline memory).
template <size_t N>
class fixed_storage_allocator {
public:
    static constexpr size_t storage_size = N;

    explicit fixed_storage_allocator(const char* name = "fixed_storage") : m_name(name), m_available(true) {}
    fixed_storage_allocator(const fixed_storage_allocator& other) : m_name(other.m_name), m_available(true) {}
    // Assigning would either share the buffer or lose track of what lives in it.
    fixed_storage_allocator& operator=(const fixed_storage_allocator&) = delete;

    void* allocate(size_t size, unsigned /*flags*/ = 0)
    {
        if (m_available && size <= N) {
            m_available = false;
            return m_storage;
        }
        return ::operator new(size);
    }
    void* allocate(size_t size, size_t /*alignment*/, size_t /*offset*/, unsigned flags = 0)
    {
        return allocate(size, flags);
    }
    void deallocate(void* p, size_t /*size*/)
    {
        if (p == static_cast<void*>(m_storage)) {
            m_available = true;
            return;
        }
        ::operator delete(p);
    }

    const char* get_name() const { return m_name; }
    // True when p is this allocator's inline buffer.
    bool is_inline(const void* p) const { return p == static_cast<const void*>(m_storage); }
    bool inline_available() const { return m_available; }

private:
    const char* m_name;
    bool m_available;
    alignas(k_block_alignment) char m_storage[N];
};

// The shared pool of equal-size blocks behind fixed_size_allocator. It lives in memory it obtains
// itself: one piece holds this header, the first chunk header and the first chunk's blocks; later
// chunks are separate pieces, each twice as large as the one before.
class fixed_size_helper {
public:
    // Where the pool obtains and returns its memory.
    class allocate_helper {
    public:
        virtual void* allocate(size_t size, size_t alignment, size_t offset, unsigned flags) = 0;
        virtual void* allocate(size_t size, unsigned flags) = 0;
        virtual void deallocate(void* p, size_t size) = 0;

    protected:
        ~allocate_helper() = default;
    };

    struct chunk {
        chunk* next;
        char* start;   // first block
        char* current; // next unused byte
        char* end;     // one past the block area
    };

    enum : uint32_t {
        flag_may_grow = 1u << 0,
        flag_first_chunk_separate = 1u << 1,
        flag_owns_header = 1u << 2,
        handle_shift = 3,
        handle_one = 1u << handle_shift,
    };

    static constexpr uint32_t k_default_blocks = 16;
    static constexpr unsigned char k_fill_allocated = 0xCD;
    static constexpr unsigned char k_fill_freed = 0xDD;

    // Makes a pool with its first chunk and one handle. blockSize is rounded up to the block alignment;
    // blocksPerChunk 0 means the default. Chunks double in size up to maxBlocksPerChunk blocks (0: no
    // limit). Null when the sizes cannot be represented or memory is short.
    static fixed_size_helper* create(allocate_helper& upstream, size_t blockSize, uint32_t blocksPerChunk,
                                     uint32_t maxBlocksPerChunk = 0);

    // A block of block_size() bytes filled with 0xCD, or null when the pool may not grow or is exhausted.
    void* allocate(allocate_helper& upstream);
    // Fills the block with 0xDD and links it at the head of the free list.
    void deallocate(void* p);
    // Returns every chunk and (when owned) the header piece. The pool is unusable afterwards.
    void release(allocate_helper& upstream);

    uint32_t block_size() const { return m_block_size; }
    uint32_t handles() const { return m_flags >> handle_shift; }
    void add_handle() { m_flags += handle_one; }
    // Drops one handle; true when it was the last.
    bool remove_handle()
    {
        m_flags -= handle_one;
        return handles() == 0;
    }
    const chunk* first_chunk() const { return m_first; }

private:
    fixed_size_helper() = default;
    bool add_chunk(allocate_helper& upstream);

    void* m_free;                 // head of the free list
    chunk* m_first;
    chunk* m_last;                // the chunk being carved
    uint32_t m_zero;
    uint32_t m_flags;
    uint32_t m_blocks_per_chunk;  // configured count; 0 = default
    uint32_t m_block_size;
    uint32_t m_max_blocks;        // largest chunk in blocks; 0 = no limit
};

// A handle on a pool of equal-size blocks. Copies share the pool; the last handle releases it.
// The pool's block size is fixed by the first request; a larger request goes to the upstream heap.
template <class Upstream = allocator>
class fixed_size_allocator {
public:
    class internal_helper final : public fixed_size_helper::allocate_helper {
    public:
        explicit internal_helper(const Upstream& upstream) : m_upstream(upstream) {}
        void* allocate(size_t size, size_t alignment, size_t offset, unsigned flags) override
        {
            return m_upstream.allocate(size, alignment, offset, flags);
        }
        void* allocate(size_t size, unsigned flags) override { return m_upstream.allocate(size, flags); }
        void deallocate(void* p, size_t size) override { m_upstream.deallocate(p, size); }

    private:
        Upstream m_upstream;
    };

    // maxBlocksPerChunk (0: none) stops the doubling of chunks there: a pool of a great many blocks
    // then leaves at most one chunk's worth unused instead of up to half of all it took.
    explicit fixed_size_allocator(const char* name = "fixed_size_allocator", uint32_t blocksPerChunk = 0,
                                  uint32_t maxBlocksPerChunk = 0)
        : m_name(name), m_pool(nullptr), m_blocks_per_chunk(blocksPerChunk), m_max_blocks(maxBlocksPerChunk)
    {
    }
    fixed_size_allocator(const fixed_size_allocator& other)
        : m_name(other.m_name), m_pool(other.m_pool), m_blocks_per_chunk(other.m_blocks_per_chunk),
          m_max_blocks(other.m_max_blocks)
    {
        if (m_pool)
            m_pool->add_handle();
    }
    // Containers never reassign their allocator; reassigning would strand blocks in the old pool.
    fixed_size_allocator& operator=(const fixed_size_allocator&) = delete;
    ~fixed_size_allocator()
    {
        if (m_pool && m_pool->remove_handle()) {
            internal_helper helper{Upstream("heap")};
            m_pool->release(helper);
        }
        m_pool = nullptr;
    }

    void* allocate(size_t size, unsigned flags = 0)
    {
        internal_helper helper{Upstream("heap")};
        if (!m_pool) {
            m_pool = fixed_size_helper::create(helper, size, m_blocks_per_chunk, m_max_blocks);
            if (!m_pool)
                return nullptr;
        }
        if (size > m_pool->block_size())
            return helper.allocate(size, flags);
        return m_pool->allocate(helper);
    }
    void* allocate(size_t size, size_t /*alignment*/, size_t /*offset*/, unsigned flags = 0)
    {
        return allocate(size, flags);
    }
    void deallocate(void* p, size_t size)
    {
        if (!p)
            return;
        if (!m_pool || size > m_pool->block_size()) {
            internal_helper helper{Upstream("heap")};
            helper.deallocate(p, size);
            return;
        }
        m_pool->deallocate(p);
    }

    const char* get_name() const { return m_name; }
    const fixed_size_helper* get_pool() const { return m_pool; }
    // Exchanges the pools (and names) of two handles; the handle counts stay right.
    void swap(fixed_size_allocator& other)
    {
        const char* name = m_name;
        m_name = other.m_name;
        other.m_name = name;
        fixed_size_helper* pool = m_pool;
        m_pool = other.m_pool;
        other.m_pool = pool;
        uint32_t blocks = m_blocks_per_chunk;
        m_blocks_per_chunk = other.m_blocks_per_chunk;
        other.m_blocks_per_chunk = blocks;
        blocks = m_max_blocks;
        m_max_blocks = other.m_max_blocks;
        other.m_max_blocks = blocks;
    }

private:
    const char* m_name;
    fixed_size_helper* m_pool;
    uint32_t m_blocks_per_chunk;
    uint32_t m_max_blocks;
};

// An arena whose header and first chunk lie in a 1024-byte buffer inside the object; further chunks
// come from the heap. Memory taken from it lives until the allocator is destroyed; deallocate does
// nothing. It cannot be copied: a copy would point into this object's buffer.
class stack_allocator {
public:
    static constexpr size_t k_buffer_size = 1024;

    explicit stack_allocator(const char* name = "stack", uintptr_t userWord = 0);
    ~stack_allocator();
    stack_allocator(const stack_allocator&) = delete;
    stack_allocator& operator=(const stack_allocator&) = delete;

    // Null only when memory is short or the size cannot be represented.
    void* allocate(size_t size, unsigned flags = 0);
    void* allocate(size_t size, size_t alignment, size_t offset, unsigned flags = 0);
    void deallocate(void* /*p*/, size_t /*size*/) {}

    const char* get_name() const { return m_name; }
    // Number of chunks taken from the heap so far.
    size_t heap_chunks() const;

private:
    struct chunk {
        chunk* next;
        char* start;
        char* end;
    };
    struct header {
        char* current;
        char* end;
        chunk* first;
        chunk* last;
        uintptr_t user;
        uint32_t flags;
        uint32_t zero;
    };

    bool add_chunk(size_t minimum);

    const char* m_name;
    header* m_header;
    allocator m_upstream;
    alignas(k_block_alignment) char m_buffer[k_buffer_size];
};

} // namespace hlx
