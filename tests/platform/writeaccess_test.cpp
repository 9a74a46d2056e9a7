// The calls of the write-access probe: what each answers for a missing, a plain, a read-only and a
// write-protected file, and for a write-protected folder.
#include "platform/writeaccess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/tempdir.h"
#include "support/testdata.h"
#include "support/writeprotect.h"

using namespace HLX;
using zarntest::ModeOf;
using zarntest::TempDir;
using zarntest::WriteFile;
using zarntest::WriteProtect;

namespace {

TEST(WriteAccess, MissingAndPlainFiles)
{
    TempDir tmp;
    const std::string missing = tmp / "missing";
    FileAttributes attributes;
    EXPECT_EQ(GetFileAttributesOf(missing.c_str(), &attributes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TryOpenForWriting(missing.c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TryDeleteAccess(missing.c_str()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TryFolderWriteAccess(missing.c_str()), ERROR_FILE_NOT_FOUND);

    const std::string plain = tmp / "plain";
    WriteFile(plain, "bytes");
    EXPECT_EQ(TryOpenForWriting(plain.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(TryDeleteAccess(plain.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(TryFolderWriteAccess(tmp.path().c_str()), ERROR_SUCCESS);
    EXPECT_EQ(zarntest::ReadFile(plain), "bytes") << "opening for writing changes nothing";
}

TEST(WriteAccess, ReadOnlyAttributeIsClearedAndPutBackExactly)
{
    TempDir tmp;
    const std::string file = tmp / "sub/updater";
    zarntest::MakeDirs(tmp / "sub");
    WriteFile(file, "#!/bin/sh\n");
    ASSERT_EQ(0, chmod(file.c_str(), 0555));
    // Stored names separate folders with '\'.
    const std::string stored = tmp.path() + "\\sub\\updater";

    FileAttributes attributes;
    ASSERT_EQ(GetFileAttributesOf(stored.c_str(), &attributes), ERROR_SUCCESS);
    EXPECT_TRUE(attributes.IsReadOnly());
    FileAttributes writable;
    writable.mode = attributes.WithoutReadOnly();
    EXPECT_FALSE(writable.IsReadOnly());
    ASSERT_EQ(SetFileAttributesOf(stored.c_str(), writable), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(file), 0755u);
    ASSERT_EQ(SetFileAttributesOf(stored.c_str(), attributes), ERROR_SUCCESS);
    EXPECT_EQ(ModeOf(file), 0555u);

    FileAttributes ownerOnly;
    ownerOnly.mode = 0600;
    EXPECT_FALSE(ownerOnly.IsReadOnly());
}

TEST(WriteAccess, ProtectedFileAndFolderAreAccessDenied)
{
    TempDir tmp;
    const std::string folder = tmp / "game";
    zarntest::MakeDirs(folder);
    const std::string file = folder + "/zarn.exe";
    WriteFile(file, "bytes");
    {
        WriteProtect protect(file);
        if (!protect.ok())
            GTEST_SKIP() << protect.why();
        EXPECT_EQ(TryOpenForWriting(file.c_str()), ERROR_ACCESS_DENIED);
        EXPECT_EQ(TryFolderWriteAccess(folder.c_str()), ERROR_SUCCESS);
    }
    {
        WriteProtect protect(folder);
        ASSERT_TRUE(protect.ok()) << protect.why();
        EXPECT_EQ(TryFolderWriteAccess(folder.c_str()), ERROR_ACCESS_DENIED);
        EXPECT_EQ(TryDeleteAccess(file.c_str()), ERROR_ACCESS_DENIED);
        EXPECT_EQ(TryOpenForWriting(file.c_str()), ERROR_SUCCESS) << "the file itself is still writable";
    }
    EXPECT_EQ(TryDeleteAccess(file.c_str()), ERROR_SUCCESS);
}

} // namespace
