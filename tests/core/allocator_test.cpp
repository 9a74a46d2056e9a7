/*
 * Exercises three allocators: fixed_storage_allocator, which serves one request at a time from a
 * buffer inside the object and sends anything else to the heap; fixed_size_allocator, whose copies
 * share one pool of equal-size blocks carved from chunks that double in block count; and
 * stack_allocator, which serves requests from inside the object until it overflows into heap
 * chunks. ChunkBlockCounts walks a pool's chunk list to check that growth pattern. Each test frees
 * what it allocates, so a leak checker can see every chunk returned.
 */
#include "core/allocator.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(FixedStorageAllocator, ServesOneSmallRequestInline)
{
    hlx::fixed_storage_allocator<32> a;
    void* first = a.allocate(32);
    EXPECT_TRUE(a.is_inline(first));

    // The inline buffer holds one allocation at a time: while first holds it, even an 8-byte
    // request goes to the heap.
    void* whileTaken = a.allocate(8);
    EXPECT_FALSE(a.is_inline(whileTaken));
    a.deallocate(whileTaken, 8);

    // 33 bytes exceeds the 32-byte buffer, so this request goes to the heap whatever the buffer's
    // state.
    void* tooBig = a.allocate(33);
    EXPECT_FALSE(a.is_inline(tooBig));
    a.deallocate(tooBig, 33);

    a.deallocate(first, 32);
    // Once freed, the buffer serves the next request up to 32 bytes and returns the same address.
    void* again = a.allocate(1);
    EXPECT_EQ(again, first);
    a.deallocate(again, 1);
}

TEST(FixedStorageAllocator, CopyHasItsOwnFreeBuffer)
{
    hlx::fixed_storage_allocator<32> a("label");
    void* p = a.allocate(16);
    ASSERT_TRUE(a.is_inline(p));

    // The copy keeps the name but gets its own free buffer rather than sharing the original's
    // taken one, so q is inline and differs from p.
    hlx::fixed_storage_allocator<32> copy(a);
    EXPECT_STREQ(copy.get_name(), "label");
    void* q = copy.allocate(16);
    EXPECT_TRUE(copy.is_inline(q));
    EXPECT_NE(p, q);
    copy.deallocate(q, 16);
    a.deallocate(p, 16);
}

// Counts the blocks in each chunk by dividing the chunk's byte span by the pool's block size, in
// list order from first_chunk.
std::vector<size_t> ChunkBlockCounts(const hlx::fixed_size_helper* pool)
{
    std::vector<size_t> counts;
    for (const hlx::fixed_size_helper::chunk* c = pool->first_chunk(); c; c = c->next)
        counts.push_back(size_t(c->end - c->start) / pool->block_size());
    return counts;
}

TEST(FixedSizeAllocator, ChunksDoubleFromSixteenBlocks)
{
    hlx::fixed_size_allocator<> pool;
    std::vector<void*> blocks;
    // 16 + 32 + 1 allocations fill a 16-block chunk and a 32-block chunk, so the last one forces a
    // third chunk of 64; each new chunk holds twice the blocks of the one before.
    for (int i = 0; i < 16 + 32 + 1; ++i) {
        void* p = pool.allocate(24);
        ASSERT_NE(p, nullptr);
        blocks.push_back(p);
    }
    ASSERT_NE(pool.get_pool(), nullptr);
    // The block size is at least the requested 24 bytes and a multiple of max_align_t's alignment.
    EXPECT_GE(pool.get_pool()->block_size(), 24u);
    EXPECT_EQ(pool.get_pool()->block_size() % alignof(std::max_align_t), 0u);
    EXPECT_EQ(ChunkBlockCounts(pool.get_pool()), (std::vector<size_t>{16, 32, 64}));

    // Every block distinct and aligned.
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignof(std::max_align_t), 0u);
        for (size_t j = i + 1; j < blocks.size(); ++j)
            ASSERT_NE(blocks[i], blocks[j]);
    }
    for (void* p : blocks)
        pool.deallocate(p, 24);
}

TEST(FixedSizeAllocator, ConfiguredBlocksPerChunk)
{
    // The second argument sets the first chunk to 4 blocks, so the fifth allocation starts a chunk
    // of 8.
    hlx::fixed_size_allocator<> pool("fixed_size_allocator", 4);
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i)
        blocks.push_back(pool.allocate(40));
    EXPECT_EQ(ChunkBlockCounts(pool.get_pool()), (std::vector<size_t>{4, 8}));
    for (void* p : blocks)
        pool.deallocate(p, 40);
}

TEST(FixedSizeAllocator, ChunksStopDoublingAtTheLimit)
{
    // The third argument caps the blocks per chunk at 32, while 0 as the second keeps the first
    // chunk at 16; 81 allocations then give chunks of 16, 32, 32 and one more of 32.
    hlx::fixed_size_allocator<> pool("fixed_size_allocator", 0, 32);
    std::vector<void*> blocks;
    for (int i = 0; i < 16 + 32 + 32 + 1; ++i)
        blocks.push_back(pool.allocate(24));
    EXPECT_EQ(ChunkBlockCounts(pool.get_pool()), (std::vector<size_t>{16, 32, 32, 32}));
    for (void* p : blocks)
        pool.deallocate(p, 24);
}

TEST(FixedSizeAllocator, FreedBlockComesBackFilled)
{
    hlx::fixed_size_allocator<> pool;
    void* a = pool.allocate(24);
    void* b = pool.allocate(24);
    const size_t size = pool.get_pool()->block_size();
    std::memset(a, 0x11, size);

    pool.deallocate(a, 24);
    const unsigned char* freed = static_cast<const unsigned char*>(a);
    // After the free, every byte except the first pointer-sized word is 0xDD; that word is left
    // unchecked because the pool may use it while the block is free.
    for (size_t i = sizeof(void*); i < size; ++i)
        ASSERT_EQ(freed[i], 0xDD) << i;

    // The most recently freed block is handed out next, and it comes back filled with 0xCD over
    // its whole block size, not the 0x11 written before.
    void* again = pool.allocate(24);
    EXPECT_EQ(again, a);
    const unsigned char* bytes = static_cast<const unsigned char*>(again);
    for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(bytes[i], 0xCD) << i;
    pool.deallocate(again, 24);
    pool.deallocate(b, 24);
}

TEST(FixedSizeAllocator, CopiesShareThePoolUntilTheLastGoes)
{
    hlx::fixed_size_allocator<> first;
    void* p = first.allocate(32);
    // handles() counts the allocator objects sharing the pool: the copy raises it to 2, and the
    // copy's destruction brings it back to 1.
    ASSERT_EQ(first.get_pool()->handles(), 1u);
    {
        hlx::fixed_size_allocator<> copy(first);
        EXPECT_EQ(copy.get_pool(), first.get_pool());
        EXPECT_EQ(first.get_pool()->handles(), 2u);
        void* q = copy.allocate(32);
        copy.deallocate(q, 32);
        // The block freed through the copy is the next one the first handle gets.
        void* r = first.allocate(32);
        // The copies share one free list, so a block freed through one is the next block handed
        // out through the other.
        EXPECT_EQ(r, q);
        first.deallocate(r, 32);
    }
    EXPECT_EQ(first.get_pool()->handles(), 1u);
    void* s = first.allocate(32);
    std::memset(s, 0, 32);
    first.deallocate(s, 32);
    first.deallocate(p, 32);
    // The leak checker confirms that the last handle released every chunk.
}

TEST(FixedSizeAllocator, LargerRequestThanTheBlockGoesToTheHeap)
{
    hlx::fixed_size_allocator<> pool;
    void* small = pool.allocate(16);
    // 200 bytes exceeds the pool's block size, so this request is served from the heap and lies
    // outside the pool's first chunk.
    void* large = pool.allocate(200);
    ASSERT_NE(large, nullptr);
    std::memset(large, 0x5A, 200); // the whole request is usable
    const hlx::fixed_size_helper::chunk* c = pool.get_pool()->first_chunk();
    EXPECT_FALSE(static_cast<char*>(large) >= c->start && static_cast<char*>(large) < c->end);
    pool.deallocate(large, 200);
    pool.deallocate(small, 16);
}

TEST(StackAllocator, SmallRequestsStayInsideTheObject)
{
    hlx::stack_allocator arena;
    // The arena object's own address range; eight 64-byte requests must fall inside it, each
    // aligned to max_align_t, with no heap chunk taken.
    const char* lo = reinterpret_cast<const char*>(&arena);
    const char* hi = lo + sizeof(arena);
    for (int i = 0; i < 8; ++i) {
        char* p = static_cast<char*>(arena.allocate(64));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p >= lo && p + 64 <= hi);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, i, 64);
    }
    EXPECT_EQ(arena.heap_chunks(), 0u);
}

TEST(StackAllocator, OverflowTakesHeapChunksThatLiveUntilDestruction)
{
    hlx::stack_allocator arena;
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 100; ++i) {
        auto* p = static_cast<unsigned char*>(arena.allocate(100));
        ASSERT_NE(p, nullptr);
        std::memset(p, i, 100);
        blocks.push_back(p);
    }
    // 100 requests of 100 bytes outgrow the inline space, and a 3 MiB request on top of them takes
    // another heap chunk, so at least two exist; the first 100 blocks still hold their fill bytes,
    // showing earlier chunks stay where they are.
    auto* big = static_cast<unsigned char*>(arena.allocate(3u << 20));
    ASSERT_NE(big, nullptr);
    std::memset(big, 0xAB, 3u << 20);
    EXPECT_GE(arena.heap_chunks(), 2u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(blocks[i][99], static_cast<unsigned char>(i));
}

} // namespace
