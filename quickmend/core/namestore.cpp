/*
 * Interns names in one process-wide store guarded by a mutex. Each distinct name is copied once
 * into bump-allocated chunks, and an open-addressed table of pointers to those copies finds an
 * existing equal name. Every intern raises the shared live counter that name_ref retains and
 * releases. When that counter is back at zero, drop_if_unused frees all chunks and the table, so
 * the next intern starts from an empty store.
 */
#include "core/namestore.h"

#include <stdint.h>
#include <stdlib.h>

#include <mutex>

#include "core/allocator.h"

namespace hlx {

namespace {

// Names are laid end to end in chunks; a set of pointers to them finds an equal name.
struct chunk {
    chunk* next;
    size_t used;
    size_t size;
    // Declared with one byte, but each chunk is allocated as offsetof(chunk, bytes) plus size, so
    // bytes really holds size bytes.
    char bytes[1];
};

// The minimum chunk size; a longer request gets a chunk of exactly its own size.
const size_t k_chunk_bytes = 256 * 1024;

struct store {
    std::mutex lock;
    chunk* chunks = nullptr;
    const char** slots = nullptr; // open addressing; null is free
    size_t slot_count = 0;        // a power of two, or 0
    size_t names = 0;
    // Counts chunk memory including headers; the slot table is added only in stored_bytes.
    size_t bytes = 0;
};

store& the_store()
{
    // Never destroyed: a name_ref in a static object may outlive every other static.
    static store* s = new store;
    return *s;
}

uint64_t hash_of(const char* text, size_t length)
{
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (size_t i = 0; i < length; ++i) {
        h ^= (unsigned char)text[i];
        h *= 1099511628211ull;
    }
    return h ^ (h >> 29);
}

// The stored copy of text, or null.
const char** find_slot(store& s, const char* text, size_t length, uint64_t h)
{
    size_t mask = s.slot_count - 1;
    // Linear probing that wraps through the mask; it always reaches a free slot because intern
    // keeps the table at most half full. A match needs the first length bytes equal and the stored
    // copy to end right there, so "ab" never matches a stored "abc".
    for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
        const char* at = s.slots[i];
        if (!at || (strncmp(at, text, length) == 0 && at[length] == '\0'))
            return &s.slots[i];
    }
}

void grow_slots(store& s)
{
    // The first table has 1024 slots, and each growth doubles it; the old pointers are reinserted
    // without copying any text.
    size_t count = s.slot_count ? s.slot_count * 2 : 1024;
    const char** slots = static_cast<const char**>(calloc(count, sizeof(const char*)));
    if (!slots)
        detail::fatal_size("hlx::name_ref", "out of memory");
    const char** old = s.slots;
    size_t oldCount = s.slot_count;
    s.slots = slots;
    s.slot_count = count;
    for (size_t i = 0; i < oldCount; ++i) {
        if (old[i]) {
            size_t length = strlen(old[i]);
            *find_slot(s, old[i], length, hash_of(old[i], length)) = old[i];
        }
    }
    free(old);
}

char* take_bytes(store& s, size_t n)
{
    // When the newest chunk cannot fit n bytes, a new chunk is pushed on the front of the list and
    // the old chunk's leftover space stays unused.
    if (!s.chunks || s.chunks->size - s.chunks->used < n) {
        size_t size = n > k_chunk_bytes ? n : k_chunk_bytes;
        chunk* c = static_cast<chunk*>(malloc(offsetof(chunk, bytes) + size));
        if (!c)
            detail::fatal_size("hlx::name_ref", "out of memory");
        c->next = s.chunks;
        c->used = 0;
        c->size = size;
        s.chunks = c;
        s.bytes += offsetof(chunk, bytes) + size;
    }
    char* p = s.chunks->bytes + s.chunks->used;
    s.chunks->used += n;
    return p;
}

std::atomic<size_t> g_live{0};

} // namespace

const char* name_ref::empty_text()
{
    return "";
}

std::atomic<size_t>& name_ref::live()
{
    return g_live;
}

const char* name_ref::intern(const char* text, size_t length)
{
    if (!text || length == 0)
        return empty_text();
    // A length past the terminator is cut at it, so ("ab", 5) interns "ab".
    length = strnlen(text, length);
    if (length == 0)
        return empty_text();
    store& s = the_store();
    std::lock_guard<std::mutex> hold(s.lock);
    // Grows before probing, even if the name is already stored. With 1024 slots, names 511 gives
    // 1024, which is not more than 1024, so the 512th name goes in; at 512 names the table doubles
    // first. An empty store (0 slots) always grows here.
    if ((s.names + 1) * 2 > s.slot_count)
        grow_slots(s);
    uint64_t h = hash_of(text, length);
    const char** slot = find_slot(s, text, length, h);
    if (!*slot) {
        char* copy = take_bytes(s, length + 1);
        memcpy(copy, text, length);
        copy[length] = '\0';
        *slot = copy;
        ++s.names;
    }
    // Counted under the lock, so a store being emptied never loses a name just handed out.
    g_live.fetch_add(1, std::memory_order_relaxed);
    return *slot;
}

void name_ref::drop_if_unused()
{
    store& s = the_store();
    std::lock_guard<std::mutex> hold(s.lock);
    // Rechecked under the lock, because another thread's intern may have counted a name after the
    // release that reached zero.
    if (g_live.load(std::memory_order_acquire) != 0)
        return;
    while (s.chunks) {
        chunk* next = s.chunks->next;
        free(s.chunks);
        s.chunks = next;
    }
    free(s.slots);
    s.slots = nullptr;
    s.slot_count = 0;
    s.names = 0;
    s.bytes = 0;
}

size_t name_ref::stored_names()
{
    store& s = the_store();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.names;
}

size_t name_ref::stored_bytes()
{
    store& s = the_store();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.bytes + s.slot_count * sizeof(const char*);
}

} // namespace hlx
