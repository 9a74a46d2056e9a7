#include "base/filehandle.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/tempdir.h"

namespace {

// /dev/full takes the open and refuses every write: bytes still buffered fail only at the close.
TEST(FileHandle, CloseSaysWhetherBufferedBytesReachedTheFile)
{
    FILE* full = fopen("/dev/full", "w");
    if (!full)
        GTEST_SKIP() << "no /dev/full";
    HLX::FileHandle handle(full);
    ASSERT_EQ(1, fputs("x", handle.Get()));
    EXPECT_FALSE(handle.Close());
    EXPECT_FALSE(handle);
    EXPECT_TRUE(handle.Close()) << "nothing left to close";
}

TEST(FileHandle, OneOwnerAtATime)
{
    zarntest::TempDir dir;
    std::string path = dir / "f.txt";
    HLX::FileHandle first(fopen(path.c_str(), "w"));
    ASSERT_TRUE(first);
    FILE* file = first.Get();
    HLX::FileHandle second(std::move(first));
    EXPECT_FALSE(first);
    EXPECT_EQ(file, second.Get());
    EXPECT_EQ(1, fputs("y", second.Get()));
    second.Reset(fopen(path.c_str(), "r"));
    ASSERT_TRUE(second);
    EXPECT_EQ('y', fgetc(second.Get())) << "the file held before was closed, its byte written";
    EXPECT_TRUE(second.Close());
}

} // namespace
