#include "manifest.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "base/filehandle.h"
#include "core/boundedtext.h"
#include "core/cores.h"
#include "core/foldertree.h"
#include "core/pathjoin.h"
#include "core/sendline.h"
#include "core/sha1.h"
#include "core/tokenizer.h"
#include "formatline.h"
#include "core/vector.h"
#include "manifesthash.h"
#include "platform/fs.h"
#include "platform/replacefile.h"

namespace HLX {

namespace {

// A manifest's lines end at "\n" only: a '\r' before it is cut off with the rest after the fields.
constexpr unsigned kManifestLines = kFormatLineKeepsCr;
// Relative names built by the scan.
const size_t kRelativeNameSize = 260;
// Hashing reports its progress, and may be cancelled, every block; it reads several blocks at a
// time, since each read copies the data once more and costs a system call.
const size_t kHashBlockSize = 65536;
const size_t kHashReadSize = 4 * kHashBlockSize;

std::atomic<HashReadHook> g_hashReadHook {nullptr};

const char kBlacklistedPart[] = ".pdb";

// A name the text form can carry and the file system can tell apart: ':' splits the line, a
// line break ends it, and '\' is the stored folder separator.
bool IsStorableName(const char* name)
{
    return strpbrk(name, ":\\\r\n") == nullptr;
}

bool ContainsBlacklistedPart(const char* name)
{
    char lower[kRelativeNameSize + 1];
    size_t n = strnlen(name, kRelativeNameSize);
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    lower[n] = '\0';
    return strstr(lower, kBlacklistedPart) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// VerifyCallbackBridge

VerifyCallbackBridge::VerifyCallbackBridge(VerifyProgressCallback* callback, uint64_t bytesTotal)
    : m_callback(callback), m_bytesDone(0), m_bytesTotal(bytesTotal)
{
}

void VerifyCallbackBridge::Progress(uint64_t length, bool* cancel)
{
    m_bytesDone += length;
    if (m_callback && cancel)
        m_callback->Progress(m_bytesDone, m_bytesTotal, *cancel);
}

void VerifyCallbackBridge::Error(const char* message)
{
    if (m_callback)
        m_callback->Error(message);
}

// ---------------------------------------------------------------------------------------------
// ManifestEntry

ManifestEntry::ManifestEntry() : m_size(0)
{
    memset(m_digest, 0, sizeof(m_digest));
}

bool ManifestEntry::operator==(const ManifestEntry& other) const
{
    return m_size == other.m_size && m_name == other.m_name &&
           memcmp(m_digest, other.m_digest, sizeof(m_digest)) == 0;
}

bool ManifestEntry::Write(FILE* file) const
{
    if (strpbrk(m_name.c_str(), ":\r\n")) {
        fprintf(stderr, "Manifest entry name cannot be written: %s\n", m_name.c_str());
        return false;
    }
    char digest[kDigestTextLength + 1];
    DigestToText(m_digest, digest);
    // A line longer than the reader takes would be dropped when the manifest is read back.
    char line[kFormatLineSize];
    int n = snprintf(line, sizeof(line), "%s:%s:%llu", m_name.c_str(), digest, (unsigned long long)m_size);
    if (n < 0 || size_t(n) >= sizeof(line)) {
        fprintf(stderr, "Manifest entry line too long: %s\n", m_name.c_str());
        return false;
    }
    return fprintf(file, "%s\n", line) >= 0;
}

bool ManifestEntry::Parse(const char* line)
{
    const char* first = strchr(line, ':');
    if (!first)
        return false;
    const char* second = strchr(first + 1, ':');
    if (!second)
        return false;

    uint64_t size;
    if (!ParseDecimal(second + 1, &size, nullptr, kDecimalEmptyIsZero))
        return false;

    char digest[kDigestTextLength + 1];
    size_t digestLength = size_t(second - (first + 1));
    if (digestLength > kDigestTextLength)
        digestLength = kDigestTextLength;
    memcpy(digest, first + 1, digestLength);
    digest[digestLength] = '\0';

    m_name.assign(line, size_t(first - line));
    memset(m_digest, 0, sizeof(m_digest));
    TextToDigest(digest, m_digest);
    m_size = size;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Manifest: construction and accessors

namespace {
// Chunks of entries stop doubling at this many: a list of 100,000 files then takes about what it
// holds, where doubling to the end could leave a third of it unused.
const uint32_t kEntriesPerChunk = 4096;

hlx::fixed_size_allocator<> EntryPool()
{
    return hlx::fixed_size_allocator<>("fixed_size_allocator", 0, kEntriesPerChunk);
}
} // namespace

Manifest::Manifest() : m_entries(EntryPool()) {}

// A copy takes a pool of its own rather than sharing the source's.
Manifest::Manifest(const Manifest& other)
    : m_rootDir(other.m_rootDir),
      m_version(other.m_version),
      m_entries(EntryPool())
{
    m_entries = other.m_entries;
}

Manifest& Manifest::operator=(const Manifest& other)
{
    if (this != &other) {
        m_rootDir = other.m_rootDir;
        m_version = other.m_version;
        m_entries = other.m_entries;
    }
    return *this;
}

void Manifest::Swap(Manifest& other)
{
    hlx::fixed_string root = m_rootDir;
    hlx::fixed_string version = m_version;
    m_rootDir = other.m_rootDir;
    m_version = other.m_version;
    other.m_rootDir = root;
    other.m_version = version;
    m_entries.swap(other.m_entries);
}

void Manifest::Reset()
{
    Manifest fresh;
    Swap(fresh);
}

void Manifest::SetRootDir(const char* root)
{
    m_rootDir = OrEmpty(root);
}

void Manifest::SetVersion(const char* version)
{
    m_version = OrEmpty(version);
}

// Sizes come from the server: a sum that does not fit stays at the largest value rather than
// wrapping to a small one.
uint64_t Manifest::TotalSize() const
{
    uint64_t total = 0;
    for (const auto& node : m_entries) {
        if (__builtin_add_overflow(total, node.value.m_size, &total))
            return UINT64_MAX;
    }
    return total;
}

ManifestEntry* Manifest::FindEntry(const char* name)
{
    auto it = m_entries.find_as(OrEmpty(name));
    return it == m_entries.end() ? nullptr : &it->value;
}

const ManifestEntry* Manifest::FindEntry(const char* name) const
{
    auto it = m_entries.find_as(OrEmpty(name));
    return it == m_entries.end() ? nullptr : &it->value;
}

ManifestEntry& Manifest::GetOrAddEntry(const char* name)
{
    auto it = m_entries.find_as(OrEmpty(name));
    if (it != m_entries.end())
        return it->value;
    ManifestEntry entry;
    entry.m_name = name;
    return m_entries.insert(entry.m_name, entry).first->value;
}

void Manifest::SetEntry(const ManifestEntry& entry)
{
    auto it = m_entries.find(entry.m_name);
    if (it != m_entries.end())
        it->value = entry;
    else
        m_entries.insert(entry.m_name, entry);
}

void Manifest::SetEntry(const hlx::name_ref& name, uint64_t size, const unsigned char* digest)
{
    ManifestEntry entry;
    entry.m_name = name;
    entry.m_size = size;
    memcpy(entry.m_digest, digest, sizeof(entry.m_digest));
    SetEntry(entry);
}

// ---------------------------------------------------------------------------------------------
// Manifest: text form

bool Manifest::WriteTo(FILE* file) const
{
    if (!file)
        return false;
    char line[kFormatLineSize];
    int n = snprintf(line, sizeof(line), "version %s", m_version.c_str());
    if (n < 0 || size_t(n) >= sizeof(line)) {
        fprintf(stderr, "Manifest version too long: %s\n", m_version.c_str());
        return false;
    }
    bool ok = fprintf(file, "%s\n", line) >= 0;
    for (auto it = m_entries.begin(); ok && it != m_entries.end(); ++it)
        ok = it->value.Write(file);
    ok = ok && fprintf(file, "f\n") >= 0;
    // Buffered bytes fail only when they reach the file.
    if (fflush(file) != 0 || ferror(file))
        ok = false;
    return ok;
}

bool Manifest::RemoveStaleSaveFiles(const char* path)
{
    char folder[fs::kSystemPathMax];
    if (!path || !fs::ToSystemPath(path, folder, sizeof(folder)))
        return false;
    char* slash = strrchr(folder, '/');
    const char* base = slash ? slash + 1 : folder;
    char name[fs::kSystemPathMax];
    strcpy(name, base);
    if (!slash)
        strcpy(folder, ".");
    else if (slash == folder)
        slash[1] = '\0';
    else
        *slash = '\0';
    if (!name[0])
        return false;

    fs::DirReader reader;
    if (reader.Open(folder) != 0)
        return true; // no folder, nothing left behind
    bool ok = true;
    fs::DirEntry entry;
    char stale[fs::kSystemPathMax];
    while (reader.Next(&entry) > 0) {
        if (entry.isDirectory || entry.isSymlink || !fs::IsReplaceTempName(entry.name, name))
            continue;
        int n = snprintf(stale, sizeof(stale), "%s/%s", folder, entry.name);
        if (n < 0 || size_t(n) >= sizeof(stale) || fs::Unlink(stale) != 0) {
            fprintf(stderr, "Unable to remove the unfinished save %s/%s\n", folder, entry.name);
            ok = false;
        }
    }
    return ok;
}

bool Manifest::SaveToFile(const char* path) const
{
    char target[fs::kSystemPathMax];
    if (!path || !fs::ToSystemPath(path, target, sizeof(target))) {
        fprintf(stderr, "Manifest path too long: %s\n", path ? path : "(null)");
        return false;
    }
    auto write = [](FILE* file, void* self) { return static_cast<const Manifest*>(self)->WriteTo(file); };
    int err = fs::ReplaceFile(target, 0666, write, const_cast<Manifest*>(this));
    if (err != 0) {
        fprintf(stderr, "Unable to write %s: %s\n", path, strerror(err));
        return false;
    }
    return true;
}

bool Manifest::LoadFromFile(const char* path)
{
    FileHandle file(path ? fs::OpenFile(path, "r") : nullptr);
    if (!file) {
        fprintf(stderr, "Unable to open %s\n", path ? path : "(null)");
        return false;
    }
    ReadFrom(file.Get());
    // A stream that failed (a folder, an I/O error) was not read, whatever it held.
    bool readable = !ferror(file.Get());
    if (!readable)
        fprintf(stderr, "Unable to read %s\n", path);
    return readable;
}

bool Manifest::ReadFrom(FILE* file)
{
    if (!file)
        return false;
    char line[kFormatLineSize];

    if (ReadFormatLine(file, line, sizeof(line), kManifestLines) != kFormatLineOk)
        return false;
    Tokenizer tokens(line);
    hlx::fixed_string version;
    tokens >> Tokenizer::skip >> version;
    if (!tokens.IsOk())
        return false;
    m_version = version;

    for (;;) {
        FormatLineResult result = ReadFormatLine(file, line, sizeof(line), kManifestLines);
        if (result == kFormatLineTooLong) {
            fprintf(stderr, "Rejected over-long manifest line\n");
            continue;
        }
        if (result != kFormatLineOk)
            break;
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "f") == 0)
            break;
        ManifestEntry entry;
        if (entry.Parse(line))
            m_entries.insert(entry.m_name, entry);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Manifest: hashing

bool Manifest::HashFile(ManifestEntry& entry, const char* root, bool sizeOnly, CopyBytesCallback* progress)
{
    char path[kMaxPathLength];
    if (!JoinName(path, sizeof(path), root, entry.m_name.c_str())) {
        SendLine(progress, &CopyBytesCallback::Error, "Path too long: %s\\%s", OrEmpty(root), entry.m_name.c_str());
        return false;
    }

    fs::FileInfo info;
    if (fs::Stat(path, &info) != 0) {
        SendLine(progress, &CopyBytesCallback::Error, "File %s not found", path);
        return false;
    }
    if (sizeOnly) {
        memset(entry.m_digest, 0, sizeof(entry.m_digest));
        entry.m_size = info.size;
        return true;
    }

    // Opening a folder or a pipe for reading would fail late or never return.
    FileHandle handle(S_ISREG(info.mode) ? fs::OpenFile(path, "rb") : nullptr);
    if (!handle) {
        SendLine(progress, &CopyBytesCallback::Error, "Unable to open %s", path);
        return false;
    }
    FILE* file = handle.Get();
    unsigned char* block = static_cast<unsigned char*>(malloc(kHashReadSize));
    if (!block) {
        SendLine(progress, &CopyBytesCallback::Error, "Unable to open %s", path);
        return false;
    }

    // The reads go straight into the block, not through the stream's own small buffer.
    setvbuf(file, nullptr, _IONBF, 0);
    hlx::sha1 context;
    uint64_t done = 0;
    bool ok = true;
    while (ok && done < info.size) {
        size_t want = size_t(hlx::min(kHashReadSize, info.size - done));
        size_t got = fread(block, 1, want, file);
        if (got < want) {
            // Every byte up to the measured size must be read, or the digest is of another file.
            if (ferror(file))
                SendLine(progress, &CopyBytesCallback::Error, "Unable to read %s", path);
            else
                SendLine(progress, &CopyBytesCallback::Error, "File %s changed size while being read", path);
            ok = false;
            break;
        }
        for (size_t at = 0; ok && at < got; at += kHashBlockSize) {
            size_t piece = hlx::min(kHashBlockSize, got - at);
            if (context.input(block + at, piece) != 0) {
                ok = false;
                break;
            }
            done += piece;
            if (progress) {
                bool cancel = false;
                progress->Progress(piece, &cancel);
                if (cancel)
                    ok = false;
            }
        }
        if (HashReadHook hook = g_hashReadHook.load())
            hook(path);
    }
    if (ok && getc(file) != EOF) {
        SendLine(progress, &CopyBytesCallback::Error, "File %s changed size while being read", path);
        ok = false;
    }
    free(block);
    handle.Close();

    const unsigned char* digest = ok ? context.result() : nullptr;
    if (!digest)
        return false;
    memcpy(entry.m_digest, digest, sizeof(entry.m_digest));
    entry.m_size = info.size;
    return true;
}

void SetHashReadHook(HashReadHook hook)
{
    g_hashReadHook.store(hook);
}

bool Manifest::AddFile(const char* name)
{
    ManifestEntry& entry = GetOrAddEntry(name);
    return HashFile(entry, m_rootDir.c_str(), true, nullptr);
}

bool Manifest::AddFileWithDigest(const char* name, const unsigned char* digest)
{
    if (!AddFile(name))
        return false;
    memcpy(GetOrAddEntry(name).m_digest, digest, kDigestLength);
    return true;
}

bool Manifest::AddAndHash(const char* name, bool sizeOnly, VerifyProgressCallback* callback)
{
    if (!AddFile(name))
        return false;
    if (sizeOnly)
        return true;
    ManifestEntry& entry = GetOrAddEntry(name);
    VerifyCallbackBridge bridge(callback, entry.m_size);
    return HashFile(entry, m_rootDir.c_str(), false, &bridge);
}

// ---------------------------------------------------------------------------------------------
// Manifest: scanning

bool Manifest::ScanDirectory(const char* relative)
{
    if (!relative)
        relative = "";
    // The root is the caller's; the folders below it are reached without links.
    fs::Folder folder;
    const char* root = OrEmpty(m_rootDir);
    int err = folder.Open(root[0] ? root : ".", true);
    if (err == 0 && relative[0]) {
        fs::Folder below;
        err = OpenFolderBelow(folder, relative, false, &below);
        folder = static_cast<fs::Folder&&>(below);
    }
    if (err != 0) {
        fprintf(stderr, "Unable to open folder %s%s%s: %s\n", OrEmpty(m_rootDir), relative[0] ? "\\" : "", relative,
                strerror(err));
        return false;
    }
    return ScanFolder(folder, relative);
}

bool Manifest::ScanFolder(const fs::Folder& folder, const char* relative)
{
    // The folder is listed whole before any subfolder is entered: one descriptor per level.
    hlx::vector<hlx::string> subfolders;
    fs::DirReader reader;
    int rc = reader.Open(folder);
    if (rc != 0) {
        fprintf(stderr, "Unable to read folder %s%s%s: %s\n", OrEmpty(m_rootDir), relative[0] ? "\\" : "", relative,
                strerror(rc));
        return false;
    }
    fs::DirEntry found;
    while ((rc = reader.Next(&found)) > 0) {
        const char* name = found.name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (ContainsBlacklistedPart(name)) {
            printf("\tWarning: Skipping blacklisted file: %s\n", name);
            continue;
        }
        if (!IsStorableName(name)) {
            printf("\tWarning: Skipping file whose name cannot be stored: %s\n", name);
            continue;
        }
        if (found.isSymlink) {
            printf("\tWarning: Skipping symbolic link: %s\n", name);
            continue;
        }
        if (!found.isDirectory && !S_ISREG(found.mode)) {
            printf("\tWarning: Skipping special file: %s\n", name);
            continue;
        }

        char relativeName[kRelativeNameSize];
        if (!JoinName(relativeName, sizeof(relativeName), relative, name)) {
            fprintf(stderr, "Path too long: %s\\%s\n", relative, name);
            return false;
        }
        if (found.isDirectory) {
            subfolders.push_back(hlx::string(name));
        } else {
            // The listing already measured the file without following links.
            ManifestEntry& entry = GetOrAddEntry(relativeName);
            entry.m_size = found.size;
            memset(entry.m_digest, 0, sizeof(entry.m_digest));
        }
    }
    if (rc < 0) {
        fprintf(stderr, "Unable to read folder %s%s%s: %s\n", OrEmpty(m_rootDir), relative[0] ? "\\" : "", relative,
                strerror(-rc));
        return false;
    }
    reader.Close();

    for (const hlx::string& name : subfolders) {
        char relativeName[kRelativeNameSize];
        JoinName(relativeName, sizeof(relativeName), relative, name.c_str()); // fitted above
        // Entered without following a link: a folder swapped for one since it was listed fails the scan.
        fs::Folder child;
        int err = child.OpenIn(folder, name.c_str(), false);
        if (err != 0) {
            fprintf(stderr, "Unable to open folder %s\\%s: %s\n", OrEmpty(m_rootDir), relativeName, strerror(err));
            return false;
        }
        if (!ScanFolder(child, relativeName))
            return false;
    }
    return true;
}

bool Manifest::Build(const char* relative, bool sizeOnly, VerifyProgressCallback* callback)
{
    if (!ScanDirectory(relative))
        return false;
    return sizeOnly || ComputeDigests(callback);
}

bool Manifest::ComputeDigests(VerifyProgressCallback* callback, unsigned threads)
{
    VerifyCallbackBridge bridge(callback, TotalSize());
    if (threads == 0)
        threads = UsableCores();
    if (threads > 1 && m_entries.size() > 1)
        return HashEntriesAhead(m_entries, m_rootDir.c_str(), threads, &bridge);
    for (auto& node : m_entries) {
        if (!HashFile(node.value, m_rootDir.c_str(), false, &bridge))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Manifest: set operations

void Manifest::RemoveEntriesOf(const Manifest& other)
{
    if (&other == this) {
        m_entries.clear();
        return;
    }
    for (const auto& node : other.m_entries) {
        auto it = m_entries.find(node.key);
        if (it != m_entries.end())
            m_entries.erase(it);
    }
}

void Manifest::KeepOnlyEntriesOf(const Manifest& other)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        auto current = it++;
        if (other.m_entries.find(current->key) == other.m_entries.end())
            m_entries.erase(current);
    }
}

void Manifest::MergeFrom(const Manifest& other)
{
    if (&other == this)
        return;
    for (const auto& node : other.m_entries)
        SetEntry(node.value);
}

bool Manifest::Contains(const Manifest& other, bool sizesOnly) const
{
    for (const auto& node : other.m_entries) {
        auto it = m_entries.find(node.key);
        if (it == m_entries.end())
            return false;
        if (sizesOnly ? it->value.m_size != node.value.m_size : it->value != node.value)
            return false;
    }
    return true;
}

bool Manifest::operator==(const Manifest& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    auto a = m_entries.begin();
    auto b = other.m_entries.begin();
    for (; a != m_entries.end(); ++a, ++b) {
        if (a->key != b->key || a->value != b->value)
            return false;
    }
    return true;
}

} // namespace HLX
