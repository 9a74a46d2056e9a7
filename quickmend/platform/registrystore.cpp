#include "platform/registrystore.h"

#include "base/filehandle.h"
#include "base/wholefile.h"
#include "platform/hresult.h"
#include "platform/ownfolders.h"
#include "platform/widepath.h"
#include "platform/xdgfolders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>

namespace HLX {

namespace {

const char kHeader[] = "zarnpatch-registry 1";
const size_t kMaxNameChars = 255;

std::mutex g_rootLock;
std::string g_root;

struct Value {
    std::wstring name;
    std::wstring data;
};

struct Key {
    std::wstring path;
    std::vector<Value> values;
};

struct Hive {
    std::vector<Key> keys;
};

wchar_t Fold(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - 32) : c; }

bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    }
    return true;
}

// A key path: names between single '\', none empty or longer than the system allows.
bool ValidKeyPath(const wchar_t* key)
{
    if (!key || !*key)
        return false;
    size_t run = 0;
    for (const wchar_t* p = key;; p++) {
        if (*p == L'\\' || *p == L'\0') {
            if (run == 0 || run > kMaxNameChars)
                return false;
            if (*p == L'\0')
                return true;
            run = 0;
        } else {
            run++;
        }
    }
}

// The default root below the XDG data home.
const char kDefaultBelowData[] = "zarnpatch/registry";

std::string DataHome()
{
    return XdgBaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string DefaultRoot()
{
    const std::string data = DataHome();
    return data.empty() ? data : data + "/" + kDefaultBelowData;
}

std::string HivePath(const std::string& root, RegHive hive)
{
    return root + (hive == RegHiveLocalMachine ? "/HKEY_LOCAL_MACHINE.reg" : "/HKEY_CURRENT_USER.reg");
}

// Percent-encoding keeps every record on one line.
std::string Encode(const std::wstring& text, bool name)
{
    std::string utf8 = WideToUtf8(text);
    std::string out;
    for (unsigned char c : utf8) {
        if (c == '%' || c < 0x20 || c == 0x7F || (name && c == '=')) {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool Decode(const std::string& text, std::wstring* out)
{
    std::string raw;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '%') {
            raw += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        int hi = HexDigit(text[i + 1]);
        int lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        raw += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return Utf8ToWide(raw.data(), raw.size(), out);
}

Key* FindKey(Hive& hive, const std::wstring& path)
{
    for (Key& k : hive.keys) {
        if (SameName(k.path, path))
            return &k;
    }
    return nullptr;
}

bool AppendTo(void* content, const char* bytes, size_t size)
{
    static_cast<std::string*>(content)->append(bytes, size);
    return true;
}

// Reads the hive; a missing file is an empty hive, a damaged one ERROR_BADDB.
long LoadHive(const std::string& path, Hive* hive)
{
    hive->keys.clear();
    FileHandle f(fopen(path.c_str(), "rbe"));
    if (!f)
        return errno == ENOENT ? ERROR_SUCCESS : WriteErrnoToWin32(errno);
    std::string content;
    if (ReadWholeFile(f.Get(), kWholeFileNoLimit, 0, AppendTo, &content) != 0)
        return ERROR_READ_FAULT;

    size_t pos = 0;
    bool first = true;
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos)
            return ERROR_BADDB; // every record ends with a newline; a cut file is damaged
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        if (first) {
            if (line != kHeader)
                return ERROR_BADDB;
            first = false;
            continue;
        }
        if (line.compare(0, 4, "key ") == 0) {
            Key k;
            if (!Decode(line.substr(4), &k.path) || !ValidKeyPath(k.path.c_str()) || FindKey(*hive, k.path))
                return ERROR_BADDB;
            hive->keys.push_back(k);
        } else if (line.compare(0, 6, "value ") == 0 && !hive->keys.empty()) {
            size_t eq = line.find('=', 6);
            Value v;
            if (eq == std::string::npos || !Decode(line.substr(6, eq - 6), &v.name) ||
                !Decode(line.substr(eq + 1), &v.data))
                return ERROR_BADDB;
            hive->keys.back().values.push_back(v);
        } else {
            return ERROR_BADDB;
        }
    }
    if (first && !content.empty())
        return ERROR_BADDB;
    return ERROR_SUCCESS;
}

// The hive files' folder, private: our own folders below the data home are also set so when an
// earlier version made them open (a root set elsewhere is only made when missing).
long MakeFolders(const std::string& root)
{
    const std::string data = DataHome();
    if (!data.empty() && root == data + "/" + kDefaultBelowData)
        return MakeOwnFolders(data, kDefaultBelowData);
    return MakeOwnFolders(root, std::string());
}

long SaveHive(const std::string& path, const Hive& hive)
{
    std::string text = std::string(kHeader) + "\n";
    for (const Key& k : hive.keys) {
        text += "key " + Encode(k.path, false) + "\n";
        for (const Value& v : k.values)
            text += "value " + Encode(v.name, true) + "=" + Encode(v.data, false) + "\n";
    }
    return WriteFileReplacing(path, text.data(), text.size(), 0600);
}

// Runs one change of a hive under the hive's lock: load, change, save when changed.
template <typename Change>
long ChangeHive(RegHive which, Change change)
{
    std::string root = RegStoreRoot();
    if (root.empty())
        return ERROR_PATH_NOT_FOUND;
    long result = MakeFolders(root);
    if (result != ERROR_SUCCESS)
        return result;
    std::string path = HivePath(root, which);
    std::string lockPath = path + ".lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return WriteErrnoToWin32(errno);
    while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
    }
    Hive hive;
    result = LoadHive(path, &hive);
    bool changed = false;
    if (result == ERROR_SUCCESS)
        result = change(hive, &changed);
    if (result == ERROR_SUCCESS && changed)
        result = SaveHive(path, hive);
    close(lock);
    return result;
}

long ReadHive(RegHive which, Hive* hive)
{
    std::string root = RegStoreRoot();
    if (root.empty())
        return ERROR_PATH_NOT_FOUND;
    return LoadHive(HivePath(root, which), hive);
}

} // namespace

void RegStoreSetRoot(const std::string& root)
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    g_root = root;
}

std::string RegStoreRoot()
{
    std::lock_guard<std::mutex> guard(g_rootLock);
    return g_root.empty() ? DefaultRoot() : g_root;
}

long RegStoreCreateKey(RegHive which, const wchar_t* key)
{
    if (!ValidKeyPath(key))
        return ERROR_INVALID_PARAMETER;
    std::wstring path(key);
    return ChangeHive(which, [&](Hive& hive, bool* changed) -> long {
        // Parents first, so that every key's parent exists in the file.
        for (size_t pos = path.find(L'\\'); ; pos = path.find(L'\\', pos + 1)) {
            std::wstring part = path.substr(0, pos);
            if (!FindKey(hive, part)) {
                hive.keys.push_back(Key{part, {}});
                *changed = true;
            }
            if (pos == std::wstring::npos)
                break;
        }
        return ERROR_SUCCESS;
    });
}

long RegStoreOpenKey(RegHive which, const wchar_t* key)
{
    if (!ValidKeyPath(key))
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    long result = ReadHive(which, &hive);
    if (result != ERROR_SUCCESS)
        return result;
    return FindKey(hive, key) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

long RegStoreSetString(RegHive which, const wchar_t* key, const wchar_t* name, const wchar_t* value)
{
    if (!ValidKeyPath(key) || !name || !value || wcslen(name) > 16383)
        return ERROR_INVALID_PARAMETER;
    std::wstring path(key);
    Value v{name, value};
    return ChangeHive(which, [&](Hive& hive, bool* changed) -> long {
        Key* k = FindKey(hive, path);
        if (!k)
            return ERROR_FILE_NOT_FOUND;
        for (Value& existing : k->values) {
            if (SameName(existing.name, v.name)) {
                existing.data = v.data;
                *changed = true;
                return ERROR_SUCCESS;
            }
        }
        k->values.push_back(v);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

long RegStoreGetString(RegHive which, const wchar_t* key, const wchar_t* name, wchar_t* buffer, size_t size)
{
    if (!ValidKeyPath(key) || !name || !buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    buffer[0] = L'\0';
    Hive hive;
    long result = ReadHive(which, &hive);
    if (result != ERROR_SUCCESS)
        return result;
    Key* k = FindKey(hive, key);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    for (const Value& v : k->values) {
        if (SameName(v.name, name))
            return CopyWide(buffer, size, v.data) ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    return ERROR_FILE_NOT_FOUND;
}

long RegStoreEnumSubKeys(RegHive which, const wchar_t* key, std::vector<std::wstring>* names)
{
    names->clear();
    if (!ValidKeyPath(key))
        return ERROR_INVALID_PARAMETER;
    Hive hive;
    long result = ReadHive(which, &hive);
    if (result != ERROR_SUCCESS)
        return result;
    std::wstring parent(key);
    if (!FindKey(hive, parent))
        return ERROR_FILE_NOT_FOUND;
    for (const Key& k : hive.keys) {
        if (k.path.size() <= parent.size() + 1 || k.path[parent.size()] != L'\\' ||
            !SameName(k.path.substr(0, parent.size()), parent))
            continue;
        std::wstring rest = k.path.substr(parent.size() + 1);
        if (rest.find(L'\\') == std::wstring::npos)
            names->push_back(rest);
    }
    return ERROR_SUCCESS;
}

long RegStoreDeleteTree(RegHive which, const wchar_t* key)
{
    if (!ValidKeyPath(key))
        return ERROR_INVALID_PARAMETER;
    std::wstring path(key);
    return ChangeHive(which, [&](Hive& hive, bool* changed) -> long {
        if (!FindKey(hive, path))
            return ERROR_FILE_NOT_FOUND;
        std::vector<Key> kept;
        for (Key& k : hive.keys) {
            bool inside = SameName(k.path, path) ||
                          (k.path.size() > path.size() && k.path[path.size()] == L'\\' &&
                           SameName(k.path.substr(0, path.size()), path));
            if (!inside)
                kept.push_back(k);
        }
        hive.keys.swap(kept);
        *changed = true;
        return ERROR_SUCCESS;
    });
}

} // namespace HLX
