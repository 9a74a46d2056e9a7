// The one errno translation and the special cases each layer keeps on top of it.
#include "platform/elevate.h"
#include "platform/pipe.h"
#include "platform/widepath.h"
#include "platform/win32error.h"

#include <gtest/gtest.h>

#include <errno.h>

using namespace HLX;

namespace {

TEST(Win32Error, ErrnoTable)
{
    const struct {
        int err;
        long win32;
    } cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {ENOTDIR, ERROR_PATH_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EROFS, ERROR_ACCESS_DENIED},
        {EBADF, ERROR_INVALID_HANDLE},
        {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {ENOBUFS, ERROR_NOT_ENOUGH_MEMORY},
        {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
        {EIO, ERROR_WRITE_FAULT},
        {EEXIST, ERROR_ALREADY_EXISTS},
        {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
        {ENOSPC, ERROR_DISK_FULL},
        {EDQUOT, ERROR_DISK_FULL},
        {ENOEXEC, ERROR_BAD_EXE_FORMAT},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {EXDEV, ERROR_GEN_FAILURE},
        {EPIPE, ERROR_GEN_FAILURE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Win32FromErrno(c.err), c.win32) << "errno " << c.err;
    EXPECT_EQ(Win32FromErrno(EXDEV, ERROR_WRITE_FAULT), ERROR_WRITE_FAULT);
    EXPECT_EQ(Win32FromErrno(ENOENT, ERROR_WRITE_FAULT), ERROR_FILE_NOT_FOUND);
}

TEST(Win32Error, LayersKeepTheirOwnCases)
{
    // The pipe: a lost peer is a broken pipe, a refused connection a missing pipe.
    for (int err : {0, EPIPE, ECONNRESET, ENOTCONN})
        EXPECT_EQ(PipeErrnoToWin32(err), ERROR_BROKEN_PIPE) << "errno " << err;
    EXPECT_EQ(PipeErrnoToWin32(ECONNREFUSED), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(PipeErrnoToWin32(ENOTDIR), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(PipeErrnoToWin32(EXDEV), ERROR_GEN_FAILURE);

    // Starting a program: the errno's meaning; pkexec's own exit codes are read separately.
    EXPECT_EQ(StartErrnoToWin32(0), ERROR_SUCCESS);
    EXPECT_EQ(StartErrnoToWin32(ENOENT), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(StartErrnoToWin32(ENOEXEC), ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(StartErrnoToWin32(EXDEV), ERROR_GEN_FAILURE);

    // File writes: what has no meaning of its own is a write fault.
    EXPECT_EQ(WriteErrnoToWin32(EXDEV), ERROR_WRITE_FAULT);
    EXPECT_EQ(WriteErrnoToWin32(ENOTDIR), ERROR_PATH_NOT_FOUND);
}

} // namespace
