#pragma once
// File-backed stand-in for the Windows registry: one file per hive, "<root>/<hive>.reg",
// rewritten whole through a temporary file and a rename, so a reader sees the old or the
// new content and never a mix. Key and value names compare without regard to ASCII case;
// key paths use '\' between names. Only string (REG_SZ) values exist.
// Results are Win32 error numbers (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ...).
#include <string>
#include <vector>

namespace HLX {

enum RegHive {
    RegHiveCurrentUser,  // HKEY_CURRENT_USER
    RegHiveLocalMachine, // HKEY_LOCAL_MACHINE
};

// Folder of the hive files. Default: "$XDG_DATA_HOME/zarnpatch/registry"
// (XDG_DATA_HOME defaulting to "$HOME/.local/share"). An empty root restores the default.
void RegStoreSetRoot(const std::string& root);
std::string RegStoreRoot();

// Creates the key and any missing parents (RegCreateKeyExW); an existing key is kept.
long RegStoreCreateKey(RegHive hive, const wchar_t* key);
// ERROR_SUCCESS when the key exists, ERROR_FILE_NOT_FOUND when not (RegOpenKeyExW).
long RegStoreOpenKey(RegHive hive, const wchar_t* key);
// Sets a string value of an existing key (RegSetValueExW with REG_SZ).
long RegStoreSetString(RegHive hive, const wchar_t* key, const wchar_t* name, const wchar_t* value);
// Reads a string value into buffer (size in characters, terminator included); ERROR_MORE_DATA
// when it does not fit (RegQueryValueExW).
long RegStoreGetString(RegHive hive, const wchar_t* key, const wchar_t* name, wchar_t* buffer, size_t size);
// Names of the direct subkeys, in stored order (RegEnumKeyExW).
long RegStoreEnumSubKeys(RegHive hive, const wchar_t* key, std::vector<std::wstring>* names);
// Deletes the key with all its subkeys and values (SHDeleteKeyW).
long RegStoreDeleteTree(RegHive hive, const wchar_t* key);

} // namespace HLX
