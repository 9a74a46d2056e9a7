#include "filemodes.h"

#include <errno.h>
#include <string.h>

#include "base/filehandle.h"
#include "core/fileutil.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "librarycallbacks.h"
#include "manifest.h"
#include "platform/fs.h"

namespace HLX {

namespace {

constexpr uint32_t kProgramBits = 0755;
constexpr uint32_t kDataBits = 0644;

// The lexical absolute form of path: '/' between components, none of them empty, "." or "..".
bool AbsoluteForm(const char* path, char* out, unsigned size)
{
    char joined[kMaxPathLength];
    if (path[0] == '/' || path[0] == '\\') {
        if (!JoinPath(joined, sizeof joined, path, "", ""))
            return false;
    } else {
        char current[kMaxPathLength];
        if (fs::ResolvePath(".", current, sizeof current) != 0 ||
            !JoinPath(joined, sizeof joined, current, "/", path))
            return false;
    }
    unsigned length = 0;
    for (char* part = joined; *part;) {
        size_t n = strcspn(part, "/\\");
        char* next = part[n] ? part + n + 1 : part + n;
        part[n] = '\0';
        if (strcmp(part, "..") == 0) {
            while (length > 0 && out[--length] != '/') {
            }
        } else if (n > 0 && strcmp(part, ".") != 0) {
            if (length + 1 + n >= size)
                return false;
            out[length++] = '/';
            memcpy(out + length, part, n);
            length += (unsigned)n;
        }
        part = next;
    }
    if (size < 2)
        return false;
    if (length == 0)
        out[length++] = '/';
    out[length] = '\0';
    return true;
}

// The bits the file at source gets when it replaces target.
uint32_t BitsFor(const char* source, const char* target, const char* name, const char* executableName)
{
    fs::FileInfo info;
    if (fs::LinkStat(target, &info) == 0 && !info.isDirectory && !info.isSymlink)
        return info.mode & fs::kPermissionBits;
    bool program = (executableName && strcmp(name, executableName) == 0) || LooksLikeProgram(source);
    return fs::NewFilePermissions(program ? kProgramBits : kDataBits);
}

} // namespace

bool LooksLikeProgram(const char* path)
{
    FileHandle file(fs::OpenFile(path, "rb"));
    if (!file)
        return false;
    unsigned char start[4];
    size_t n = fread(start, 1, sizeof start, file.Get());
    return (n == 4 && memcmp(start, "\x7f" "ELF", 4) == 0) || (n >= 2 && start[0] == '#' && start[1] == '!');
}

bool ExecutableNameIn(const char* localDir, const char* executable, char* out, unsigned size)
{
    char local[kMaxPathLength];
    char program[kMaxPathLength];
    if (!localDir || !executable || !*localDir || !*executable || size == 0 ||
        !AbsoluteForm(localDir, local, sizeof local) || !AbsoluteForm(executable, program, sizeof program))
        return false;
    size_t prefix = strcmp(local, "/") == 0 ? 0 : strlen(local);
    if (strncmp(program, local, prefix) != 0 || program[prefix] != '/' || program[prefix + 1] == '\0')
        return false;
    const char* name = program + prefix + 1;
    if (strlen(name) >= size)
        return false;
    for (size_t i = 0;; ++i) {
        out[i] = name[i] == '/' ? '\\' : name[i];
        if (!name[i])
            break;
    }
    return true;
}

bool CarryPermissions(const Manifest& incoming, const char* fromDir, const char* localDir,
                      const char* executableName, MoveFilesCallback* callback)
{
    char source[kMaxPathLength];
    char target[kMaxPathLength];
    for (const auto& node : incoming.GetEntries()) {
        const char* name = node.value.m_name.c_str();
        if (!JoinPath(source, sizeof source, fromDir, "/", name) ||
            !JoinPath(target, sizeof target, localDir, "/", name)) {
            SendLine(callback, &MoveFilesCallback::Message, "Path too long: %s\n", name);
            return false;
        }
        fs::FileInfo info;
        if (fs::LinkStat(source, &info) == ENOENT)
            continue;
        int error = fs::SetFilePermissions(source, BitsFor(source, target, name, executableName));
        if (error != 0) {
            SendLine(callback, &MoveFilesCallback::Message, "Unable to set the permissions of %s: %s\n", source,
                     strerror(error));
            return false;
        }
    }
    return true;
}

} // namespace HLX
