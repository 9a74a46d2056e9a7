#include "core/namestore.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/allocator.h"
#include "core/map.h"

namespace {

TEST(NameRef, EqualNamesShareOneCopyAndTheStoreEmptiesWithTheLastRef)
{
    ASSERT_EQ(hlx::name_ref::stored_names(), 0u);
    {
        hlx::name_ref a("data\\textures\\a_rather_long_file_name.dds");
        hlx::name_ref b(std::string("data\\textures\\a_rather_long_file_name.dds").c_str());
        hlx::name_ref c = a;
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_EQ(c.c_str(), a.c_str());
        EXPECT_EQ(hlx::name_ref::stored_names(), 1u);
        a = "other";
        EXPECT_STREQ(a.c_str(), "other");
        EXPECT_EQ(hlx::name_ref::stored_names(), 2u);
        hlx::name_ref cut("abcdef", 3);
        EXPECT_STREQ(cut.c_str(), "abc");
    }
    EXPECT_EQ(hlx::name_ref::stored_names(), 0u);
}

TEST(NameRef, EmptyNamesAndOrder)
{
    hlx::name_ref empty, fromNull(static_cast<const char*>(nullptr)), fromText("");
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty, fromNull);
    EXPECT_EQ(empty, fromText);
    EXPECT_EQ(hlx::name_ref::stored_names(), 0u);
    // The strings' order: unsigned bytes, a prefix first.
    hlx::name_ref a("a"), ab("ab"), b("b"), upper("B"), high("\xe9");
    EXPECT_TRUE(a < ab);
    EXPECT_TRUE(ab < b);
    EXPECT_TRUE(upper < a);
    EXPECT_TRUE(b < high);
    EXPECT_FALSE(a < a);
    EXPECT_TRUE(empty < a);
}

TEST(NameRef, LookingUpAMapKeyStoresNothing)
{
    hlx::map<hlx::name_ref, int, hlx::allocator, hlx::name_less> m;
    m.insert("x\\one", 1);
    m.insert("x\\two", 2);
    EXPECT_EQ(hlx::name_ref::stored_names(), 2u);
    EXPECT_EQ(m.find_as("x\\two")->value, 2);
    EXPECT_TRUE(m.find_as("x\\three") == m.end());
    EXPECT_EQ(hlx::name_ref::stored_names(), 2u);
    m.clear();
    EXPECT_EQ(hlx::name_ref::stored_names(), 0u);
}

TEST(NameRef, ThreadsStoringAndDroppingTheSameNames)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int round = 0; round < 200; ++round) {
                std::vector<hlx::name_ref> names;
                for (int i = 0; i < 50; ++i)
                    names.emplace_back(("name" + std::to_string(i)).c_str());
                for (int i = 0; i < 50; ++i)
                    ASSERT_EQ(names[size_t(i)], ("name" + std::to_string(i)).c_str());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(hlx::name_ref::stored_names(), 0u);
}

} // namespace
