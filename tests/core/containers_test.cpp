/*
 * Checks hlx::vector, hlx::map and hlx::list, with hlx::fixed_string elements and the pool
 * allocators: growth sizes, element lifetimes, ordering, and copy, swap and erase behaviour.
 * Tracked counts live objects so a test can match constructions against destructions, and Text
 * mixes short strings with a long one at every third index, so both the string's inline buffer and
 * its heap storage are used. The map tests compare results against std::map and call validate() to
 * check the tree after each kind of change.
 */
#include "core/hlxstring.h"
#include "core/list.h"
#include "core/map.h"
#include "core/vector.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Counts live objects so that every construction is matched by one destruction.
struct Tracked {
    // Starts at 0; the tests that use Tracked assert 0 before their scope and again after it.
    static int live;
    int value;
    Tracked() : value(0) { ++live; }
    Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& o) : value(o.value) { ++live; }
    // Assignment copies only the value and leaves live unchanged, so the count tracks objects, not
    // assignments.
    Tracked& operator=(const Tracked& o) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// For i = 3 this gives "long text number 3 beyond the inline size"; for i = 4 it gives "t4".
std::string Text(int i)
{
    // Every third text is too long for the inline buffer.
    return i % 3 == 0 ? "long text number " + std::to_string(i) + " beyond the inline size" : "t" + std::to_string(i);
}

TEST(Vector, GrowsByEightThenByHalf)
{
    hlx::vector<int> v;
    std::vector<size_t> capacities;
    for (int i = 0; i < 41; ++i) {
        v.push_back(i);
        if (capacities.empty() || capacities.back() != v.capacity())
            capacities.push_back(v.capacity());
    }
    // Capacity starts at 8 and then grows by half each time: 8, 12, 18, 27, 40 (27 * 1.5 = 40.5,
    // truncated), 60. The 41st push crosses 40 and produces the sixth capacity.
    EXPECT_EQ(capacities, (std::vector<size_t>{8, 12, 18, 27, 40, 60}));
    for (int i = 0; i < 41; ++i)
        ASSERT_EQ(v[i], i);
}

TEST(Vector, GrowthKeepsFixedStringsValid)
{
    hlx::vector<hlx::fixed_string> v;
    for (int i = 0; i < 50; ++i)
        v.emplace_back() = Text(i).c_str();
    ASSERT_EQ(v.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        const hlx::fixed_string& s = v[i];
        ASSERT_EQ(s, Text(i).c_str());
        // A short text lives in the element's own buffer, not in the storage of an earlier copy.
        if (s.size() < 32) {
            EXPECT_TRUE(s.get_allocator().is_inline(s.c_str())) << i;
            const char* lo = reinterpret_cast<const char*>(&s);
            // The text's address is checked against the element's own address range, so a string
            // still pointing into a buffer freed during growth would fail.
            EXPECT_TRUE(s.c_str() >= lo && s.c_str() < lo + sizeof(s)) << i;
        }
    }
}

TEST(Vector, PushBackOfItsOwnElementWhileGrowing)
{
    hlx::vector<hlx::fixed_string> v;
    for (int i = 0; i < 8; ++i)
        v.push_back(hlx::fixed_string(Text(i).c_str()));
    // The vector is exactly full, so the next push_back must reallocate.
    ASSERT_EQ(v.size(), v.capacity());
    v.push_back(v[0]); // the source lives in the storage being replaced
    // After the growth the capacity is 12 with 9 elements, so this push does not reallocate and
    // copies an element placed by the previous growth.
    v.push_back(v[8]);
    EXPECT_EQ(v[8], Text(0).c_str());
    EXPECT_EQ(v[9], Text(0).c_str());
}

TEST(Vector, CopyAssignmentConstructsAndDestroysExactly)
{
    ASSERT_EQ(Tracked::live, 0);
    {
        hlx::vector<Tracked> big, small;
        for (int i = 0; i < 20; ++i)
            big.push_back(Tracked(i));
        for (int i = 0; i < 3; ++i)
            small.push_back(Tracked(100 + i));

        hlx::vector<Tracked> a(small);
        a = big;
        ASSERT_EQ(a.size(), 20u);
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(a[i].value, i);
        a = small;
        ASSERT_EQ(a.size(), 3u);
        EXPECT_EQ(a[2].value, 102);
        a = a;
        EXPECT_EQ(a.size(), 3u);
        // 20 in big, 3 in small and 3 in a: assigning a smaller vector must destroy the surplus,
        // and self-assignment must neither duplicate nor drop elements.
        EXPECT_EQ(Tracked::live, 20 + 3 + 3);
        a.clear();
        // clear destroys a's three elements, while big and small keep theirs.
        EXPECT_EQ(Tracked::live, 20 + 3);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(Vector, InlineStorageHoldsTheFirstElements)
{
    struct Record {
        hlx::fixed_string name;
        hlx::fixed_string display;
        int id = 0;
    };
    using Alloc = hlx::fixed_storage_allocator<8 * sizeof(Record)>;
    // The allocator's inline buffer fits exactly eight Records.
    hlx::vector<Record, Alloc> v{Alloc("fixed_storage")};
    v.reserve(8);
    // reserve(8) is served from the inline buffer.
    EXPECT_TRUE(v.get_allocator().is_inline(v.begin()));
    for (int i = 0; i < 9; ++i) {
        Record& r = v.emplace_back();
        r.name = Text(i).c_str();
        r.id = i;
    }
    // The ninth element forces the storage onto the heap, after which the inline buffer is free
    // again, as inline_available reports.
    EXPECT_FALSE(v.get_allocator().is_inline(v.begin()));
    EXPECT_TRUE(v.get_allocator().inline_available());
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(v[i].name, Text(i).c_str());
        ASSERT_EQ(v[i].id, i);
    }
    // Copying the vector together with its allocator still yields all nine records.
    hlx::vector<Record, Alloc> copy(v);
    EXPECT_EQ(copy.size(), 9u);
    EXPECT_EQ(copy[8].name, Text(8).c_str());
}

using StringMap = hlx::map<hlx::fixed_string, hlx::fixed_string>;

// Collects the keys in iteration order, which is the map's sort order.
std::vector<std::string> Keys(const StringMap& m)
{
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it)
        keys.push_back(it->key.c_str());
    return keys;
}

TEST(Map, IteratesInUnsignedByteOrderShorterFirst)
{
    StringMap m;
    for (const char* k : {"b", "ab", "\xe9t\xe9", "a", "B", "abc", "Data\\file", "Data/file", "A"})
        m.insert(k, "v");
    // Bytes compare as unsigned, and a prefix comes before its extensions: uppercase (0x41 onward)
    // before lowercase (0x61 onward), '/' (0x2F) before the backslash (0x5C), "a" before "ab"
    // before "abc", and the key starting with byte 0xE9 last because that byte is above 0x7F.
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"A", "B", "Data/file", "Data\\file", "a", "ab", "abc", "b",
                                                "\xe9t\xe9"}));
    EXPECT_TRUE(m.validate());
}

TEST(Map, InsertKeepsTheFirstValue)
{
    StringMap m;
    auto first = m.insert("key", "first");
    EXPECT_TRUE(first.second);
    auto again = m.insert("key", "second");
    EXPECT_FALSE(again.second);
    // A rejected insert returns false with an iterator to the existing entry, which keeps its
    // first value.
    EXPECT_EQ(again.first, first.first);
    EXPECT_EQ(m.find("key")->value, "first");
    EXPECT_EQ(m.size(), 1u);

    m["key"] = "replaced"; // the explicit setter replaces
    EXPECT_EQ(m.find("key")->value, "replaced");
}

TEST(Map, SubscriptInsertsAnEmptyValue)
{
    StringMap m;
    m.insert("present", "x");
    EXPECT_EQ(m.find("missing"), m.end());
    // operator[] on a missing key inserts an empty value and returns a reference to it, taking the
    // size from 1 to 2.
    hlx::fixed_string& v = m["missing"];
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(m.size(), 2u);
    EXPECT_NE(m.find("missing"), m.end());
}

TEST(Map, RandomInsertsAndErasesStayBalancedAndOrdered)
{
    hlx::map<uint64_t, int, hlx::fixed_size_allocator<>> m{hlx::fixed_size_allocator<>("fixed_size_allocator")};
    std::map<uint64_t, int> reference;
    // The fixed seed repeats the same sequence of operations on every run.
    std::mt19937 rng(12345);
    for (int step = 0; step < 4000; ++step) {
        // Keys are drawn from 0..599, so repeats are common: about a third of the steps erase and
        // the rest insert, and each result is checked against std::map.
        uint64_t key = rng() % 600;
        if (rng() % 3 == 0) {
            auto it = m.find(key);
            ASSERT_EQ(it == m.end(), reference.count(key) == 0);
            if (it != m.end())
                m.erase(it);
            reference.erase(key);
        } else {
            bool inserted = m.insert(key, step).second;
            ASSERT_EQ(inserted, reference.emplace(key, step).second);
        }
        // Validating every 97 steps catches a broken tree close to the step that broke it without
        // checking after every step.
        if (step % 97 == 0) {
            ASSERT_TRUE(m.validate()) << step;
        }
    }
    ASSERT_TRUE(m.validate());
    ASSERT_EQ(m.size(), reference.size());
    auto r = reference.begin();
    for (auto it = m.begin(); it != m.end(); ++it, ++r) {
        ASSERT_EQ(it->key, r->first);
        ASSERT_EQ(it->value, r->second);
    }
    // upper_bound agrees with std::map's for every key below, among and above the stored ones.
    for (uint64_t probe = 0; probe <= 601; ++probe) {
        auto expected = reference.upper_bound(probe);
        auto found = m.upper_bound(probe);
        ASSERT_EQ(found == m.end(), expected == reference.end()) << probe;
        if (expected != reference.end()) {
            ASSERT_EQ(found->key, expected->first) << probe;
        }
    }
    // A red-black tree is never taller than twice the log of its size.
    EXPECT_LE(double(m.height()), 2 * std::log2(double(m.size()) + 1));
}

// upper_bound answers as std::map's does, with the map's own order (unsigned bytes, shorter first) and for
// keys below, between, equal to and above the stored ones.
TEST(Map, UpperBoundMatchesStdMap)
{
    const std::vector<std::string> stored = {"A", "Data/file", "Data\\file", "ab", "abc", "\xe9t\xe9"};
    StringMap m;
    std::map<std::string, int> reference;
    for (const std::string& k : stored) {
        m.insert(k.c_str(), "v");
        reference.emplace(k, 0);
    }
    // A const reference, so the const overload of upper_bound can be compared with the non-const
    // one at the same position.
    const StringMap& constMap = m;
    for (const char* probe : {"", "0", "A", "B", "Data", "Data/file", "Data0", "a", "ab", "abb", "abc", "abcd",
                              "z", "\xe9", "\xe9t\xe9", "\xff"}) {
        auto expected = reference.upper_bound(probe);
        auto found = m.upper_bound(probe);
        auto constFound = constMap.upper_bound(probe);
        ASSERT_EQ(found == m.end(), expected == reference.end()) << probe;
        ASSERT_EQ(constFound, StringMap::const_iterator(found)) << probe;
        if (expected != reference.end()) {
            EXPECT_EQ(std::string(found->key.c_str()), expected->first) << probe;
        }
    }
    StringMap empty;
    // upper_bound on an empty map returns end.
    EXPECT_EQ(empty.upper_bound("a"), empty.end());
}

TEST(Map, SortedInsertionStaysShallow)
{
    hlx::map<uint64_t, int> m;
    for (uint64_t i = 0; i < 1024; ++i)
        m.insert(i, int(i));
    EXPECT_TRUE(m.validate());
    // Keys inserted in increasing order would give an unbalanced tree 1024 levels deep; a height
    // of at most 20 (2 * log2(1025) is about 20.003) shows the tree rebalances.
    EXPECT_LE(m.height(), 20u);
}

TEST(Map, EraseWhileIteratingAfterAdvancing)
{
    StringMap m;
    for (int i = 0; i < 30; ++i)
        m.insert(Text(i).c_str(), std::to_string(i).c_str());
    for (auto it = m.begin(); it != m.end();) {
        // The iterator moves on before its old node is erased, since erasing that node would
        // invalidate it; the rest of the map must stay reachable.
        auto victim = it++;
        if (atoi(victim->value.c_str()) % 2 == 0)
            m.erase(victim);
    }
    EXPECT_EQ(m.size(), 15u);
    EXPECT_TRUE(m.validate());
    for (auto it = m.begin(); it != m.end(); ++it)
        EXPECT_EQ(atoi(it->value.c_str()) % 2, 1);
    // Erasing from the front until the map is empty must leave begin equal to end.
    while (!m.empty())
        m.erase(m.begin());
    EXPECT_TRUE(m.validate());
    EXPECT_EQ(m.begin(), m.end());
}

TEST(Map, CopyIsIndependentAndBackwardWalkWorks)
{
    hlx::map<hlx::fixed_string, hlx::fixed_string, hlx::fixed_size_allocator<>> m{
        hlx::fixed_size_allocator<>("fixed_size_allocator")};
    for (int i = 0; i < 40; ++i)
        m.insert(Text(i).c_str(), Text(i).c_str());
    // The copy owns its own nodes: erasing from and clearing m leaves all 40 entries in copy.
    auto copy = m;
    EXPECT_TRUE(copy.validate());
    EXPECT_EQ(copy.size(), 40u);
    m.erase(m.begin());
    m.clear();
    EXPECT_EQ(copy.size(), 40u);
    for (auto it = copy.begin(); it != copy.end(); ++it)
        ASSERT_EQ(it->key, it->value);

    const auto& constCopy = copy;
    // Walking backwards from end over the const copy visits all 40 keys in strictly decreasing
    // order.
    auto last = constCopy.end();
    --last;
    std::string previous = last->key.c_str();
    size_t count = 1;
    while (last != constCopy.begin()) {
        --last;
        ASSERT_LT(std::string(last->key.c_str()), previous);
        previous = last->key.c_str();
        ++count;
    }
    EXPECT_EQ(count, 40u);

    // Assigning back into the cleared map rebuilds all 40 entries.
    m = copy;
    EXPECT_EQ(m.size(), 40u);
    EXPECT_TRUE(m.validate());
}

TEST(Map, SwapExchangesContentsAndPools)
{
    using PoolMap = hlx::map<hlx::fixed_string, hlx::fixed_string, hlx::fixed_size_allocator<>>;
    PoolMap full{hlx::fixed_size_allocator<>("fixed_size_allocator")};
    PoolMap empty{hlx::fixed_size_allocator<>("fixed_size_allocator")};
    for (int i = 0; i < 40; ++i)
        full.insert(Text(i).c_str(), Text(i).c_str());
    // swap exchanges the trees together with their allocators, so after it full is empty and empty
    // holds the 40 entries.
    full.swap(empty);
    EXPECT_EQ(full.size(), 0u);
    EXPECT_TRUE(full.begin() == full.end());
    EXPECT_TRUE(full.validate());
    EXPECT_EQ(empty.size(), 40u);
    EXPECT_TRUE(empty.validate());
    // Both stay usable: the nodes went with their pool.
    full.insert("x", "y");
    EXPECT_TRUE(full.validate());
    empty.erase(empty.find("a"));
    for (int i = 40; i < 60; ++i)
        empty.insert(Text(i).c_str(), Text(i).c_str());
    EXPECT_TRUE(empty.validate());
    for (auto it = empty.begin(); it != empty.end(); ++it)
        ASSERT_EQ(it->key, it->value);
    // Swapping a map with itself leaves its one entry in place.
    full.swap(full);
    EXPECT_EQ(full.size(), 1u);
}

TEST(List, QueueOperations)
{
    struct Sample {
        uint64_t time;
        uint64_t bytes;
    };
    hlx::list<Sample, hlx::fixed_size_allocator<>> l{hlx::fixed_size_allocator<>("fixed_size_allocator")};
    EXPECT_TRUE(l.empty());
    // 100 samples are pushed at the back; popping one from each end leaves times 2 to 99, which
    // iteration visits in order.
    for (uint64_t i = 1; i <= 100; ++i)
        l.push_back(Sample{i, i * 10});
    EXPECT_EQ(l.size(), 100u);
    EXPECT_EQ(l.front().time, 1u);
    EXPECT_EQ(l.back().bytes, 1000u);
    l.pop_front();
    l.pop_back();
    EXPECT_EQ(l.front().time, 2u);
    EXPECT_EQ(l.back().time, 99u);
    uint64_t expected = 2;
    for (const Sample& s : l)
        ASSERT_EQ(s.time, expected++);
    EXPECT_EQ(expected, 100u);
    while (!l.empty())
        l.pop_front();
    l.pop_front(); // nothing left: no effect
    EXPECT_EQ(l.size(), 0u);
}

TEST(List, EraseCopyAndDestroyElements)
{
    ASSERT_EQ(Tracked::live, 0);
    {
        hlx::list<Tracked> l;
        for (int i = 0; i < 10; ++i)
            l.push_back(Tracked(i));
        for (auto it = l.begin(); it != l.end();)
            it = it->value % 3 == 0 ? l.erase(it) : ++it;
        std::vector<int> values;
        for (const Tracked& t : l)
            values.push_back(t.value);
        EXPECT_EQ(values, (std::vector<int>{1, 2, 4, 5, 7, 8}));

        hlx::list<Tracked> copy(l);
        l.clear();
        EXPECT_EQ(copy.size(), 6u);
        EXPECT_EQ(copy.back().value, 8);
        l = copy;
        EXPECT_EQ(l.size(), 6u);
        // Six elements in copy and six in l after the assignment, with nothing else alive.
        EXPECT_EQ(Tracked::live, 12);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(List, FixedStringElements)
{
    hlx::list<hlx::fixed_string> l;
    // Twenty fixed_strings, every third one long, must come back in insertion order.
    for (int i = 0; i < 20; ++i)
        l.push_back(hlx::fixed_string(Text(i).c_str()));
    int i = 0;
    for (const hlx::fixed_string& s : l)
        ASSERT_EQ(s, Text(i++).c_str());
}

} // namespace
