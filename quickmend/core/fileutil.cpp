#include "core/fileutil.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/filehandle.h"
#include "core/boundedtext.h"
#include "platform/fs.h"

namespace HLX {

namespace {

const uint64_t kCopyBlock = 262144;
const size_t kCompareBlock = 65536;

inline bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The last separator among the first len characters of path, or null.
const char* LastSeparator(const char* path, size_t len)
{
    for (size_t i = len; i > 0; --i) {
        if (IsSeparator(path[i - 1]))
            return path + i - 1;
    }
    return nullptr;
}

bool IsDirectory(const char* path)
{
    fs::FileInfo info;
    return fs::Stat(path, &info) == 0 && info.isDirectory;
}

} // namespace

bool MakeDirectories(const char* path)
{
    if (!path || !path[0])
        return false;
    size_t len = strlen(path);
    char copy[kMaxPathLength];
    if (!fs::ToSystemPath(path, copy, sizeof(copy)))
        return false;

    for (size_t i = 1; i <= len; ++i) {
        if (i < len && copy[i] != '/')
            continue;
        char kept = copy[i];
        copy[i] = '\0';
        const bool bareDrive = !strchr(copy, '/') && strchr(copy, ':');
        if (!bareDrive) {
            int err = fs::MakeDir(copy);
            // "Already exists" is fine only for a folder: a file in its place is a failure.
            if (err != 0 && !(err == EEXIST && IsDirectory(copy)))
                return false;
        }
        copy[i] = kept;
    }
    return true;
}

bool CopyFileRange(FILE* in, uint64_t offset, uint64_t length, FILE* out, CopyBytesCallback* progress)
{
    if (!in || !out || offset > static_cast<uint64_t>(INT64_MAX))
        return false;
    if (fseeko(in, static_cast<off_t>(offset), SEEK_SET) != 0)
        return false;
    if (length == 0)
        return true;

    const size_t bufferSize = static_cast<size_t>(hlx::min(length, kCopyBlock));
    unsigned char* buffer = static_cast<unsigned char*>(malloc(bufferSize));
    if (!buffer)
        return false;

    bool ok = true;
    uint64_t done = 0;
    while (done < length) {
        const size_t n = static_cast<size_t>(hlx::min(length - done, kCopyBlock));
        // A short read ends the copy: what was not read is never written.
        if (fread(buffer, 1, n, in) != n || fwrite(buffer, 1, n, out) != n) {
            ok = false;
            break;
        }
        if (progress) {
            bool cancel = false;
            progress->Progress(n, &cancel);
            if (cancel) {
                ok = false;
                break;
            }
        }
        done += n;
    }
    free(buffer);
    return ok;
}

bool CopyWholeFile(const char* from, const char* to)
{
    fs::FileInfo source, target;
    if (!from || !to || fs::Stat(from, &source) != 0 || source.isDirectory)
        return false;
    // Opening the target would empty the source.
    if (fs::Stat(to, &target) == 0 && target.device == source.device && target.inode == source.inode)
        return false;

    FileHandle in(fs::OpenFile(from, "rb"));
    if (!in)
        return false;
    // Never through a link standing at the target: what it points to is not the copy's.
    FileHandle out(fs::OpenFile(to, "wb"));
    if (!out)
        return false;

    bool ok = false;
    if (fseeko(in.Get(), 0, SEEK_END) == 0) {
        off_t size = ftello(in.Get());
        if (size >= 0)
            ok = CopyFileRange(in.Get(), 0, static_cast<uint64_t>(size), out.Get(), nullptr);
    }
    in.Close();
    return out.Close() && ok;
}

bool CompareFiles(const char* a, const char* b, uint64_t* firstDifference)
{
    fs::FileInfo infoA, infoB;
    if (!a || !b || fs::Stat(a, &infoA) != 0 || fs::Stat(b, &infoB) != 0)
        return false;
    if (infoA.isDirectory || infoB.isDirectory || infoA.size != infoB.size)
        return false;

    FileHandle fileA(fs::OpenFile(a, "rb"));
    FileHandle fileB(fileA ? fs::OpenFile(b, "rb") : nullptr);
    if (!fileA || !fileB)
        return false;
    FILE* fa = fileA.Get();
    FILE* fb = fileB.Get();

    unsigned char* blockA = static_cast<unsigned char*>(malloc(2 * kCompareBlock));
    bool same = blockA != nullptr;
    unsigned char* blockB = same ? blockA + kCompareBlock : nullptr;
    uint64_t offset = 0;
    while (same) {
        size_t na = fread(blockA, 1, kCompareBlock, fa);
        size_t nb = fread(blockB, 1, kCompareBlock, fb);
        if (na != nb) {
            same = false;
            break;
        }
        if (na == 0) {
            // The end of both, unless a read failed.
            same = !ferror(fa) && !ferror(fb);
            break;
        }
        if (memcmp(blockA, blockB, na) != 0) {
            size_t i = 0;
            while (blockA[i] == blockB[i])
                ++i;
            if (firstDifference)
                *firstDifference = offset + i;
            same = false;
            break;
        }
        offset += na;
    }
    free(blockA);
    return same;
}

bool PathExists(const char* path)
{
    fs::FileInfo info;
    return path && fs::Stat(path, &info) == 0;
}

uint64_t GetFileSize(const char* path)
{
    fs::FileInfo info;
    if (!path || fs::Stat(path, &info) != 0)
        return UINT64_MAX;
    return info.size;
}

bool RemoveFile(const char* path)
{
    // Unlinking needs no write permission on the file itself, so its mode is never touched: a
    // change of mode could reach another name of the same file, or a link swapped in meanwhile.
    return path && fs::Unlink(path) == 0;
}

bool IsAbsolutePath(const char* path)
{
    if (!path || !path[0])
        return false;
    if (path[0] == '/')
        return true;
    if (path[0] == '\\' && path[1] == '\\')
        return true;
    const char c = path[0];
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && path[1] == ':';
}

bool StripLastPathComponent(char* path)
{
    if (!path)
        return false;
    size_t len = strlen(path);
    if (len > 0 && IsSeparator(path[len - 1]))
        path[--len] = '\0';
    char* cut = const_cast<char*>(LastSeparator(path, len));
    if (!cut) {
        path[0] = '\0';
        return false;
    }
    *cut = '\0';
    return true;
}

hlx::fixed_string GetParentDirectory(const char* path)
{
    // The whole path: a parent cut from a shortened copy would name another folder.
    hlx::fixed_string parent(OrEmpty(path));
    if (parent.size() > 0) {
        StripLastPathComponent(&parent[0]);
        parent.resize(strlen(parent.c_str()));
    }
    return parent;
}

hlx::string GetFileName(const char* path)
{
    hlx::string name;
    size_t len = path ? strlen(path) : 0;
    if (len > 0 && IsSeparator(path[len - 1]))
        --len;
    const char* separator = len > 0 ? LastSeparator(path, len) : nullptr;
    if (!separator)
        name.assign("", 0);
    else
        name.assign(separator + 1, len - static_cast<size_t>(separator + 1 - path));
    return name;
}

uint64_t GetFreeDiskSpace(const char* path)
{
    if (!path || strlen(path) >= kMaxPathLength)
        return UINT64_MAX;
    uint64_t bytes = 0;
    return fs::FreeDiskSpace(path, &bytes) == 0 ? bytes : UINT64_MAX;
}

bool TruncateFile(FILE* stream, uint64_t size)
{
    if (!stream || fflush(stream) != 0)
        return false;
    if (fs::TruncateDescriptor(fileno(stream), size) != 0)
        return false;
    // Keep the stream's own position in step with the descriptor's.
    return fseeko(stream, static_cast<off_t>(size), SEEK_SET) == 0;
}

} // namespace HLX
