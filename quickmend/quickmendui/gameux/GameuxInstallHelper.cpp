/*
 * Registers a game, named by the path of its definition binary, with a game explorer, removes it
 * again, and makes the play and support task shortcuts that the definition lists. Registration and
 * removal both go through ByAvailableExplorer, which reads the definition to choose the newer
 * explorer, the older one or the upgrade registry list. The game is identified by an instance
 * GUID, sought first through a WMI query on GDFBinaryPath and then in the per-user and per-machine
 * upgrade keys. Task folders and upgrade subkeys are named after the GUID's braced text. The
 * narrow entry points take UTF-8 paths and convert them before calling the wide ones.
 */
#include "quickmendui/gameux/GameuxInstallHelper.h"

#include "platform/desktopentry.h"
#include "platform/gameexplorer.h"
#include "platform/knownfolders.h"
#include "platform/messagebox.h"
#include "platform/widepath.h"
#include "quickmendui/gameux/GDFParse.h"

#include <pwd.h>
#include <unistd.h>

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace HLX {

namespace {

// Upgrade-list keys for the two hives. Each registered game is a subkey named by its braced GUID
// text, holding the values GDFBinaryPath and GameInstallPath.
const wchar_t kUpgradeKeyUser[] =
    L"Software\\Classes\\Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
const wchar_t kUpgradeKeyMachine[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\GameUX\\GamesToFindOnWindowsUpgrade";
// Searched for anywhere in the definition; their Primary and Task children are then selected
// relative to them.
const wchar_t kPlayPath[] = L"//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Play";
const wchar_t kSupportPath[] = L"//GameDefinitionFile/GameDefinition/ExtendedProperties/GameTasks/Support";
// Namespace whose GAME instances are queried by GDFBinaryPath to read their InstanceID.
const wchar_t kGamesNamespace[] = L"\\\\.\\root\\cimv2\\Applications\\Games";
// Appended to the scope's app-data folder and followed by the GUID text to form a game's task
// root.
const wchar_t kTaskFolderBase[] = L"\\Microsoft\\Windows\\GameExplorer\\";
const wchar_t kMissingTasksText[] =
    L"The game task information is missing! Please check your GDF file and reinstall the game again!";
const wchar_t kMissingTasksCaption[] = L"GameExplorerInstall";

// Buffer sizes in characters, terminator included. kGuidChars is the 38 characters of braced GUID
// text plus one, and the GUID buffers below add one more.
const size_t kAttributeChars = 256;
const size_t kTaskFolderChars = 512;
const size_t kQueryChars = 1024;
const size_t kEscapedPathChars = 2001;
const size_t kGuidChars = 39;

// Maps a known-folder ID, as a FileTask's baseKnownFolderID gives it, to a CSIDL. The lookup
// compares exactly, letter case included, so a definition must spell the ID as listed.
struct KnownFolder {
    const wchar_t* id;
    int csidl;
};

const KnownFolder kKnownFolders[] = {
    {L"{905e63b6-c1bf-494e-b29c-65b732d3d21a}", CSIDL_PROGRAM_FILES},
    {L"{F7F1ED05-9F6D-47A2-AAAE-29D317C6F066}", CSIDL_PROGRAM_FILES_COMMON},
    {L"{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", CSIDL_DESKTOP},
    {L"{FDD39AD0-238F-46AF-ADB4-6C85480369C7}", CSIDL_PERSONAL},
    {L"{C4AA340D-F20F-4863-AFEF-F87EF2E6BA25}", CSIDL_COMMON_DESKTOPDIRECTORY},
    {L"{ED4824AF-DCE4-45A8-81E2-FC7965083634}", CSIDL_COMMON_DOCUMENTS},
    {L"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}", CSIDL_SYSTEM},
    {L"{F38BF404-1D43-42F2-9305-67DE0B28FC23}", CSIDL_WINDOWS},
};

// One COM apartment for the duration of a call.
class Apartment {
public:
    // COM is initialised on construction and uninitialised on destruction only if that start
    // succeeded; callers can check result() and stop.
    Apartment() : m_hr(ComInitialize()) {}
    ~Apartment()
    {
        if (SUCCEEDED(m_hr))
            ComUninitialize();
    }
    HRESULT result() const { return m_hr; }

private:
    HRESULT m_hr;
};

// Any scope other than GIS_CURRENT_USER is treated as machine-wide, both for the hive and for the
// task base folder.
RegHive HiveOfScope(int scope) { return scope == GIS_CURRENT_USER ? RegHiveCurrentUser : RegHiveLocalMachine; }

const wchar_t* UpgradeKey(RegHive hive) { return hive == RegHiveCurrentUser ? kUpgradeKeyUser : kUpgradeKeyMachine; }

int BaseFolderOfScope(int scope) { return scope == GIS_CURRENT_USER ? CSIDL_LOCAL_APPDATA : CSIDL_COMMON_APPDATA; }

// A buffer of bufferChars characters holds the text plus its terminator, so bufferChars - 1
// characters is the longest text that fits.
bool Fits(const std::wstring& text, size_t bufferChars) { return text.size() + 1 <= bufferChars; }

// A task name becomes a file name inside its task folder: it must stay one plain name there.
bool IsSafeTaskName(const wchar_t* name)
{
    // Rejects empty names, "." and "..", and any name containing \, /, :, a control character or
    // DEL, so names such as "..\x" or "a/b" cannot leave the index folder.
    if (!name[0] || wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return false;
    for (const wchar_t* p = name; *p; p++) {
        if (*p == L'\\' || *p == L'/' || *p == L':' || *p < 0x20 || *p == 0x7F)
            return false;
    }
    return true;
}

// The GDF path as a WQL string literal: backslashes and quotes escaped.
bool EscapeForQuery(const wchar_t* path, std::wstring* escaped)
{
    // Example: C:\Games\x becomes C:\\Games\\x, and each double quote gets one backslash before
    // it. The limit is checked after each character, so an escaped text that reaches
    // kEscapedPathChars fails instead of being cut.
    escaped->clear();
    for (const wchar_t* p = path; *p; p++) {
        if (*p == L'\\' || *p == L'"')
            *escaped += L'\\';
        *escaped += *p;
        if (escaped->size() >= kEscapedPathChars)
            return false;
    }
    return true;
}

bool FindGuidThroughWmi(const wchar_t* gdf, GUID* guid)
{
    // True only when the service connects, the query fits kQueryChars, and the first result has a
    // string InstanceID that parses as braced GUID text. Every failure gives false, so
    // FindInstanceGuid moves on to the registry.
    std::unique_ptr<IWbemServices> services;
    if (FAILED(ComGetFactory()->ConnectWbem(kGamesNamespace, &services)) || !services)
        return false;
    std::wstring escaped;
    if (!EscapeForQuery(gdf, &escaped))
        return false;
    std::wstring query = L"SELECT * FROM GAME WHERE GDFBinaryPath = \"" + escaped + L"\"";
    if (!Fits(query, kQueryChars))
        return false;
    std::wstring id;
    bool isString = false;
    const long returnImmediatelyForwardOnly = 48;
    HRESULT hr = services->QueryFirstProperty(L"WQL", query.c_str(), returnImmediatelyForwardOnly, 5000,
                                              L"InstanceID", &id, &isString);
    return SUCCEEDED(hr) && isString && SUCCEEDED(GuidFromString(id.c_str(), guid));
}

// Narrow paths of the launcher are UTF-8; a path longer than MAX_PATH fails instead of being cut.
HRESULT WidePath(const char* narrow, std::wstring* wide)
{
    // Invalid UTF-8 is an error, and so is a path that does not fit MAX_PATH together with its
    // terminator.
    if (!Utf8ToWide(narrow, strlen(narrow), wide))
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    if (!Fits(*wide, MAX_PATH))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return S_OK;
}

// Builds <base> + kTaskFolderBase + {GUID}; the caller appends PlayTasks or SupportTasks, or
// deletes the whole root.
HRESULT TaskFolderRoot(int csidl, const GUID& guid, std::wstring* folder)
{
    wchar_t base[MAX_PATH];
    HRESULT hr = GetFolderPath(csidl, base, MAX_PATH);
    if (FAILED(hr))
        return hr;
    // An empty base would put the task folders at the top of the file system.
    if (!base[0])
        return E_FAIL;
    wchar_t guidText[kGuidChars + 1];
    if (FAILED(GuidToString(&guid, guidText, sizeof guidText / sizeof guidText[0])))
        return E_FAIL;
    *folder = std::wstring(base) + kTaskFolderBase + guidText;
    return S_OK;
}

// Registration and removal take the same road: the newer explorer for a definition of the second
// version, else the older one, else the upgrade registry entry. All of it inside one apartment.
template <typename Via2, typename Via1, typename ViaRegistry>
HRESULT ByAvailableExplorer(const wchar_t* gdf, Via2 via2, Via1 via1, ViaRegistry viaRegistry)
{
    // One apartment covers the choice of way and the call made through it, so the explorer objects
    // live and die inside it.
    Apartment apartment;
    if (FAILED(apartment.result()))
        return apartment.result();

    bool v2 = false;
    HRESULT hr;
    {
        // The parser has its own block so that its document and its own COM initialisation end
        // before any explorer is created.
        GDFParse parse;
        hr = parse.IsGdfVersion2(gdf, &v2);
    }
    // An unreadable definition stops both registration and removal before any explorer or registry
    // key is touched.
    if (FAILED(hr))
        return hr;

    ComFactory* factory = ComGetFactory();
    // A second-version definition falls back to the older explorer when the newer one cannot be
    // created. A failure returned by via2 or via1 is final; the next way is not tried.
    if (v2) {
        std::unique_ptr<IGameExplorer2> explorer2;
        if (SUCCEEDED(factory->CreateGameExplorer2(&explorer2)) && explorer2)
            return via2(explorer2.get());
    }
    std::unique_ptr<IGameExplorer> explorer;
    if (SUCCEEDED(factory->CreateGameExplorer(&explorer)) && explorer)
        return via1(explorer.get());
    // The registry list is used only when neither explorer can be created.
    return viaRegistry();
}

} // namespace

HRESULT GameExplorerRegister(const char* strGDFBinPath, const char* strGameInstallPath, int scope)
{
    if (!strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    std::wstring gdf;
    std::wstring install;
    HRESULT hr = WidePath(strGDFBinPath, &gdf);
    if (SUCCEEDED(hr))
        hr = WidePath(strGameInstallPath, &install);
    if (FAILED(hr)) {
        // The message names only the definition path, even when the install path is the one that
        // failed.
        fprintf(stderr, "Game registration: the path of %s is too long or not valid text\n", strGDFBinPath);
        return hr;
    }
    return GameExplorerRegisterWide(gdf.c_str(), install.c_str(), scope);
}

HRESULT GameExplorerRegisterWide(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope)
{
    if (!strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    return ByAvailableExplorer(
        strGDFBinPath,
        [&](IGameExplorer2* explorer2) {
            return InstallGameViaGameExplorer2(explorer2, strGDFBinPath, strGameInstallPath, scope);
        },
        [&](IGameExplorer* explorer) {
            return AddGameViaGameExplorer(explorer, strGDFBinPath, strGameInstallPath, scope);
        },
        [&]() { return RegisterForWindowsUpgrade(strGDFBinPath, strGameInstallPath, scope); });
}

HRESULT InstallGameViaGameExplorer2(IGameExplorer2* explorer, const wchar_t* strGDFBinPath,
                                    const wchar_t* strGameInstallPath, int scope)
{
    if (!explorer || !strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    // The service makes the tasks itself.
    return explorer->InstallGame(strGDFBinPath, strGameInstallPath, scope);
}

HRESULT AddGameViaGameExplorer(IGameExplorer* explorer, const wchar_t* strGDFBinPath,
                               const wchar_t* strGameInstallPath, int scope)
{
    if (!explorer || !strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    bool hasAccess = false;
    HRESULT hr = explorer->VerifyAccess(strGDFBinPath, &hasAccess);
    // When VerifyAccess succeeds but reports no access, AddGame is skipped, yet hr stays
    // successful and task creation still runs.
    if (SUCCEEDED(hr) && hasAccess) {
        GUID instanceGuid = GUID_NULL;
        hr = explorer->AddGame(strGDFBinPath, strGameInstallPath, scope, &instanceGuid);
    }
    if (SUCCEEDED(hr))
        hr = CreateTasksFromGdf(strGDFBinPath, strGameInstallPath, scope);
    return hr;
}

HRESULT RegisterForWindowsUpgrade(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope)
{
    if (!strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    RegHive hive = HiveOfScope(scope);
    const wchar_t* upgradeKey = UpgradeKey(hive);
    // The upgrade key is created or opened first; if that fails, nothing else is written and no
    // tasks are made.
    long err = RegStoreCreateKey(hive, upgradeKey);
    HRESULT hr = HRESULT_FROM_WIN32(err);
    if (err == ERROR_SUCCESS) {
        GUID instanceGuid = GUID_NULL;
        // The result is not checked: on failure FindInstanceGuid leaves GUID_NULL, which leads to
        // a fresh GUID. Registering the same definition again therefore reuses its existing
        // subkey.
        FindInstanceGuid(strGDFBinPath, &instanceGuid);
        if (instanceGuid == GUID_NULL) {
            hr = CreateInstanceGuid(&instanceGuid);
            if (FAILED(hr))
                return hr;
        }
        wchar_t guidText[kGuidChars + 1];
        if (FAILED(GuidToString(&instanceGuid, guidText, sizeof guidText / sizeof guidText[0])))
            return E_FAIL;
        // The subkey is <upgrade key>\{GUID}, and both paths are stored in it as strings.
        std::wstring subKey = std::wstring(upgradeKey) + L"\\" + guidText;
        err = RegStoreCreateKey(hive, subKey.c_str());
        if (err == ERROR_SUCCESS)
            err = RegStoreSetString(hive, subKey.c_str(), L"GDFBinaryPath", strGDFBinPath);
        if (err == ERROR_SUCCESS)
            err = RegStoreSetString(hive, subKey.c_str(), L"GameInstallPath", strGameInstallPath);
        hr = HRESULT_FROM_WIN32(err);
    }
    // err holds the registry code of the step that failed; failures while creating or formatting
    // the GUID return early without this message.
    if (FAILED(hr))
        fprintf(stderr, "Game registration: cannot write the registry key (error %ld)\n", err);
    if (SUCCEEDED(hr))
        hr = CreateTasksFromGdf(strGDFBinPath, strGameInstallPath, scope);
    return hr;
}

HRESULT CreateTasksFromGdf(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope)
{
    if (!strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    GDFParse parse;
    // A definition that cannot be read fails task creation with LoadFromBinary's result.
    HRESULT hr = parse.LoadFromBinary(strGDFBinPath);
    if (FAILED(hr))
        return hr;
    TiXmlNode* root = nullptr;
    parse.GetRootNode(&root);
    if (!root)
        return hr;

    const TiXmlElement* play;
    // With no Play element, the user sees kMissingTasksText and S_FALSE is returned, which
    // SUCCEEDED still counts as success.
    if (GDFParse::SelectSingleNode(root, kPlayPath, &play) != S_OK) {
        ShowMessageBox(kMissingTasksText, kMissingTasksCaption);
        return S_FALSE;
    }
    const TiXmlElement* primary;
    // Without a Primary child no play task is made, not even from Play's other children; support
    // tasks are still made.
    if (GDFParse::SelectSingleNode(play, L"Primary", &primary) == S_OK) {
        hr = CreateTaskFromNode(primary, strGDFBinPath, strGameInstallPath, scope, true, false);
        if (SUCCEEDED(hr)) {
            // Every element sibling after Primary, whatever its name, becomes a non-primary play
            // task using its own name and index attributes; hr ends as the last one's result.
            for (const TiXmlElement* task = primary->NextSiblingElement(); task; task = task->NextSiblingElement())
                hr = CreateTaskFromNode(task, strGDFBinPath, strGameInstallPath, scope, false, false);
        }
    }
    // Support tasks are made only if the play tasks left hr successful.
    if (SUCCEEDED(hr)) {
        const TiXmlElement* support;
        const TiXmlElement* first;
        if (GDFParse::SelectSingleNode(root, kSupportPath, &support) == S_OK &&
            GDFParse::SelectSingleNode(support, L"Task", &first) == S_OK) {
            // From the first Task onward, every following element sibling becomes a support task.
            for (const TiXmlElement* task = first; task; task = task->NextSiblingElement())
                hr = CreateTaskFromNode(task, strGDFBinPath, strGameInstallPath, scope, false, true);
        }
    }
    return hr;
}

HRESULT CreateTaskFromNode(const TiXmlElement* task, const wchar_t* strGDFBinPath,
                           const wchar_t* strGameInstallPath, int scope, bool primary, bool support)
{
    if (!task || !strGDFBinPath || !strGameInstallPath)
        return E_INVALIDARG;
    const HRESULT tooLong = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    wchar_t name[kAttributeChars] = L"";
    int index = 0;
    // The primary task is always named Play with index 0. Other tasks take name and index from
    // attributes: a missing attribute reads as empty, and only an over-long one (code 2) fails.
    if (primary) {
        wcscpy(name, L"Play");
    } else {
        wchar_t indexText[kAttributeChars] = L"";
        if (GetAttributeValue(task, L"name", name, kAttributeChars) == 2 ||
            GetAttributeValue(task, L"index", indexText, kAttributeChars) == 2)
            return tooLong;
        index = WideToInt(indexText);
    }

    const TiXmlElement* fileTask;
    const TiXmlElement* urlTask;
    // A FileTask is preferred over a URLTask; a task with neither makes nothing and reports S_OK.
    if (GDFParse::SelectSingleNode(task, L"FileTask", &fileTask) == S_OK) {
        wchar_t path[kAttributeChars] = L"";
        wchar_t arguments[kAttributeChars] = L"";
        wchar_t folderId[kAttributeChars] = L"";
        if (GetAttributeValue(fileTask, L"path", path, kAttributeChars) == 2 ||
            GetAttributeValue(fileTask, L"arguments", arguments, kAttributeChars) == 2 ||
            GetAttributeValue(fileTask, L"baseKnownFolderID", folderId, kAttributeChars) == 2)
            return tooLong;
        std::wstring target;
        // With a baseKnownFolderID, the path is joined to that folder with a backslash; an ID not
        // in kKnownFolders skips the task with S_FALSE.
        if (folderId[0]) {
            int csidl;
            if (KnownFolderToCsidl(folderId, &csidl) != 0)
                return S_FALSE;
            wchar_t folder[MAX_PATH];
            HRESULT hr = GetFolderPath(csidl, folder, MAX_PATH);
            if (FAILED(hr))
                return hr;
            target = std::wstring(folder) + L"\\" + path;
        } else {
            // The install folder carries its own trailing separator.
            target = std::wstring(strGameInstallPath) + path;
        }
        // The joined target must fit MAX_PATH with its terminator; otherwise the task fails
        // instead of pointing at a cut path.
        if (!Fits(target, MAX_PATH))
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        return CreateTaskShortcut(scope, strGDFBinPath, name, target.c_str(), arguments, index, support, true);
    }
    if (GDFParse::SelectSingleNode(task, L"URLTask", &urlTask) == S_OK) {
        wchar_t link[MAX_PATH] = L"";
        // URL tasks take no arguments and get no working directory.
        if (GetAttributeValue(urlTask, L"Link", link, MAX_PATH) == 2)
            return tooLong;
        return CreateTaskShortcut(scope, strGDFBinPath, name, link, nullptr, index, support, false);
    }
    return S_OK;
}

HRESULT CreateTaskShortcut(int scope, const wchar_t* strGDFBinPath, const wchar_t* taskName, const wchar_t* target,
                           const wchar_t* arguments, int index, bool support, bool setWorkingDirectory)
{
    if (!strGDFBinPath || !taskName || !target)
        return E_INVALIDARG;
    // Checked before any folder is made, because the name becomes the shortcut's file name.
    if (!IsSafeTaskName(taskName)) {
        fprintf(stderr, "Game registration: refused the task name \"%s\"\n", WideToUtf8(taskName).c_str());
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    }
    GUID instanceGuid;
    // The game must already be findable through WMI or an upgrade key, so this works only after
    // registration has recorded it.
    HRESULT hr = FindInstanceGuid(strGDFBinPath, &instanceGuid);
    if (FAILED(hr))
        return hr;
    std::wstring folder;
    hr = TaskFolderRoot(BaseFolderOfScope(scope), instanceGuid, &folder);
    if (FAILED(hr))
        return hr;
    // Example: support task "Manual" with index 2 gives <root>\SupportTasks\2\Manual followed by
    // kShortcutSuffix.
    folder += support ? L"\\SupportTasks\\" : L"\\PlayTasks\\";
    folder += std::to_wstring(index);
    std::wstring linkPath = folder + L"\\" + taskName + kShortcutSuffix;
    // The length is checked against kTaskFolderChars before any folder is created.
    if (!Fits(linkPath, kTaskFolderChars))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    // An index folder left over from an earlier registration is reused.
    long err = CreateDirectoryTree(folder.c_str());
    if (err != ERROR_SUCCESS && err != ERROR_ALREADY_EXISTS)
        return HRESULT_FROM_WIN32(err);
    // One shortcut that cannot be saved must not cost the game its other tasks: noted, not returned.
    hr = CreateShortcut(target, arguments, linkPath.c_str(), setWorkingDirectory);
    if (FAILED(hr))
        fprintf(stderr, "Game registration: could not save the task shortcut \"%s\" (0x%08X)\n",
                WideToUtf8(linkPath.c_str()).c_str(), static_cast<unsigned>(hr));
    return S_OK;
}

HRESULT CreateShortcut(const wchar_t* target, const wchar_t* arguments, const wchar_t* linkPath,
                       bool setWorkingDirectory)
{
    if (!target || !linkPath)
        return E_INVALIDARG;
    Apartment apartment;
    ShellLink link;
    link.SetPath(target);
    if (arguments && arguments[0])
        link.SetArguments(arguments);
    if (setWorkingDirectory) {
        std::wstring full;
        size_t filePart = 0;
        // The working directory is the prefix of the full target path up to filePart. For
        // C:\Game\bin\run.exe that is C:\Game\bin\, and dropping the trailing separator leaves
        // C:\Game\bin; a one-character folder keeps its separator.
        if (!FullPathName(target, &full, &filePart) || !Fits(full, kTaskFolderChars))
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        std::wstring folder = full.substr(0, filePart);
        if (folder.size() > 1)
            folder.pop_back();
        link.SetWorkingDirectory(folder.c_str());
    }
    return link.Save(linkPath);
}

HRESULT FindInstanceGuid(const wchar_t* strGDFBinPath, GUID* instanceGuid)
{
    if (!strGDFBinPath || !instanceGuid)
        return E_INVALIDARG;
    *instanceGuid = GUID_NULL;
    Apartment apartment;
    // WMI is tried first. The GUID is reset to GUID_NULL after a miss so a partly parsed value
    // never leaks out. The per-user key is searched before the machine key, and the first match
    // wins.
    if (FindGuidThroughWmi(strGDFBinPath, instanceGuid))
        return S_OK;
    *instanceGuid = GUID_NULL;
    if (RegStoreOpenKey(RegHiveCurrentUser, kUpgradeKeyUser) == ERROR_SUCCESS &&
        FindGuidInUpgradeKey(RegHiveCurrentUser, strGDFBinPath, instanceGuid))
        return S_OK;
    if (RegStoreOpenKey(RegHiveLocalMachine, kUpgradeKeyMachine) == ERROR_SUCCESS &&
        FindGuidInUpgradeKey(RegHiveLocalMachine, strGDFBinPath, instanceGuid))
        return S_OK;
    *instanceGuid = GUID_NULL;
    // E_FAIL with GUID_NULL when no source knows the path.
    return E_FAIL;
}

bool FindGuidInUpgradeKey(RegHive hive, const wchar_t* strGDFBinPath, GUID* instanceGuid)
{
    if (!strGDFBinPath || !instanceGuid)
        return false;
    const wchar_t* upgradeKey = UpgradeKey(hive);
    std::vector<std::wstring> names;
    // Each subkey is checked in enumeration order. Names of 256 characters or more are skipped,
    // and GDFBinaryPath is compared exactly, letter case included, with the given path.
    if (RegStoreEnumSubKeys(hive, upgradeKey, &names) != ERROR_SUCCESS)
        return false;
    for (const std::wstring& name : names) {
        if (!Fits(name, 256))
            continue;
        std::wstring subKey = std::wstring(upgradeKey) + L"\\" + name;
        wchar_t value[MAX_PATH];
        // A subkey without a readable GDFBinaryPath string that fits MAX_PATH is skipped.
        if (RegStoreGetString(hive, subKey.c_str(), L"GDFBinaryPath", value, MAX_PATH) != ERROR_SUCCESS)
            continue;
        // A key whose name is no GUID cannot be the game's: keep looking.
        if (wcscmp(value, strGDFBinPath) == 0 && SUCCEEDED(GuidFromString(name.c_str(), instanceGuid)))
            return true;
    }
    *instanceGuid = GUID_NULL;
    return false;
}

HRESULT CreateInstanceGuid(GUID* guid) { return ComCreateGuid(guid); }

HRESULT GuidFromString(const wchar_t* text, GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    *guid = GUID_NULL;
    if (!text)
        return E_FAIL;
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    // Parses braced text such as {00000001-0002-0003-0405-060708090A0B} into Data1 1, Data2 2,
    // Data3 3 and Data4 04 05 06 07 08 09 0A 0B. All 11 fields must convert; otherwise the result
    // is E_FAIL with GUID_NULL.
    int fields = swscanf(text, L"{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}", &d1, &d2, &d3, &b[0], &b[1], &b[2],
                         &b[3], &b[4], &b[5], &b[6], &b[7]);
    if (fields != 11)
        return E_FAIL;
    guid->Data1 = d1;
    guid->Data2 = static_cast<uint16_t>(d2);
    guid->Data3 = static_cast<uint16_t>(d3);
    for (int i = 0; i < 8; i++)
        guid->Data4[i] = static_cast<uint8_t>(b[i]);
    return S_OK;
}

HRESULT GuidToString(const GUID* guid, wchar_t* buffer, size_t size)
{
    if (!guid || !buffer || size == 0)
        return E_INVALIDARG;
    // Writes uppercase hex in braces: 38 characters plus the terminator, so size must be at least
    // 39; a smaller buffer gives E_FAIL and an empty string.
    int n = swprintf(buffer, size, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid->Data1,
                     guid->Data2, guid->Data3, guid->Data4[0], guid->Data4[1], guid->Data4[2], guid->Data4[3],
                     guid->Data4[4], guid->Data4[5], guid->Data4[6], guid->Data4[7]);
    if (n < 0 || static_cast<size_t>(n) + 1 > size) {
        buffer[0] = L'\0';
        return E_FAIL;
    }
    return S_OK;
}

int KnownFolderToCsidl(const wchar_t* text, int* csidl)
{
    // Returns 0 with *csidl set for a listed ID, and 1 otherwise, leaving csidl untouched.
    if (!text || !csidl)
        return 1;
    for (const KnownFolder& folder : kKnownFolders) {
        if (wcscmp(folder.id, text) == 0) {
            *csidl = folder.csidl;
            return 0;
        }
    }
    return 1;
}

int GetAttributeValue(const TiXmlElement* node, const wchar_t* name, wchar_t* buffer, size_t size)
{
    // Returns 0 when copied, 1 when the buffer is unusable or the attribute is missing (the buffer
    // is then empty), and 2 when the value does not fit; callers treat only 2 as an error.
    if (!buffer || size == 0)
        return 1;
    buffer[0] = L'\0';
    std::wstring value;
    if (!GetElementAttribute(node, name, &value))
        return 1;
    return CopyWide(buffer, size, value) ? 0 : 2;
}

HRESULT GameExplorerUnregister(const char* strGDFBinPath)
{
    if (!strGDFBinPath)
        return E_INVALIDARG;
    std::wstring gdf;
    HRESULT hr = WidePath(strGDFBinPath, &gdf);
    if (FAILED(hr))
        return hr;
    return GameExplorerUnregisterWide(gdf.c_str());
}

HRESULT GameExplorerUnregisterWide(const wchar_t* strGDFBinPath)
{
    if (!strGDFBinPath)
        return E_INVALIDARG;
    // Removal takes the same way as registration, so the definition must still be readable to
    // choose it.
    return ByAvailableExplorer(
        strGDFBinPath,
        [&](IGameExplorer2* explorer2) { return UninstallGameViaGameExplorer2(explorer2, strGDFBinPath); },
        [&](IGameExplorer* explorer) { return RemoveGameViaGameExplorer(explorer, strGDFBinPath); },
        [&]() { return RemoveFromWindowsUpgradeList(strGDFBinPath); });
}

HRESULT UninstallGameViaGameExplorer2(IGameExplorer2* explorer, const wchar_t* strGDFBinPath)
{
    if (!explorer || !strGDFBinPath)
        return E_INVALIDARG;
    return explorer->UninstallGame(strGDFBinPath);
}

HRESULT RemoveGameViaGameExplorer(IGameExplorer* explorer, const wchar_t* strGDFBinPath)
{
    if (!explorer || !strGDFBinPath)
        return E_INVALIDARG;
    // Task folders go first, while the GUID can still be found; an error from the explorer takes
    // precedence over a folder error.
    HRESULT folders = RemoveTaskFolders(strGDFBinPath);
    GUID instanceGuid;
    HRESULT hr = FindInstanceGuid(strGDFBinPath, &instanceGuid);
    if (FAILED(hr))
        return hr;
    hr = explorer->RemoveGame(instanceGuid);
    return FAILED(hr) ? hr : folders;
}

HRESULT RemoveFromWindowsUpgradeList(const wchar_t* strGDFBinPath)
{
    if (!strGDFBinPath)
        return E_INVALIDARG;
    // The task folders first: their names come from the keys removed below.
    HRESULT result = RemoveTaskFolders(strGDFBinPath);
    GUID instanceGuid;
    HRESULT hr = FindInstanceGuid(strGDFBinPath, &instanceGuid);
    if (FAILED(hr))
        return hr;
    wchar_t guidText[kGuidChars + 1];
    if (FAILED(GuidToString(&instanceGuid, guidText, sizeof guidText / sizeof guidText[0])))
        return E_FAIL;
    // Both hives are tried whatever scope the game was registered for; the first real error is
    // kept while the loop goes on.
    const RegHive hives[] = {RegHiveCurrentUser, RegHiveLocalMachine};
    for (RegHive hive : hives) {
        std::wstring key = std::wstring(UpgradeKey(hive)) + L"\\" + guidText;
        long err = RegStoreDeleteTree(hive, key.c_str());
        // The game is registered for one scope: the other hive has nothing to remove.
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND && SUCCEEDED(result))
            result = HRESULT_FROM_WIN32(err);
    }
    return result;
}

HRESULT RemoveTaskFolders(const wchar_t* strGDFBinPath)
{
    if (!strGDFBinPath)
        return E_INVALIDARG;
    GUID instanceGuid;
    HRESULT hr = FindInstanceGuid(strGDFBinPath, &instanceGuid);
    if (FAILED(hr))
        return hr;
    HRESULT result = S_OK;
    // Both app-data bases are cleared regardless of scope. A missing folder is not an error, and
    // the first other error is kept. A base path that cannot be built or is too long ends the loop
    // at once.
    const int bases[] = {CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA};
    for (int csidl : bases) {
        std::wstring folder;
        hr = TaskFolderRoot(csidl, instanceGuid, &folder);
        if (FAILED(hr))
            return hr;
        if (!Fits(folder, MAX_PATH))
            return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
        long err = DeleteTree(folder.c_str());
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND && SUCCEEDED(result))
            result = HRESULT_FROM_WIN32(err);
    }
    return result;
}

HRESULT GetCurrentUserAndDomain(wchar_t* user, size_t userSize, wchar_t* domain, size_t domainSize)
{
    if (!user || !domain || userSize == 0 || domainSize == 0)
        return E_INVALIDARG;
    user[0] = L'\0';
    domain[0] = L'\0';
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> scratch(16384);
    // getpwuid_r fails, for instance when the entry does not fit the 16384-byte scratch buffer,
    // and this then returns E_FAIL.
    if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || !found)
        return E_FAIL;
    char host[256] = "";
    // host starts zeroed and one byte is held back, so the name stays terminated even when
    // gethostname fills the rest.
    if (gethostname(host, sizeof host - 1) != 0)
        return E_FAIL;
    // domain receives the host name. If either copy fails, both outputs are emptied so no half
    // result is returned.
    if (!CopyWide(user, userSize, Utf8ToWide(std::string(found->pw_name))) ||
        !CopyWide(domain, domainSize, Utf8ToWide(std::string(host)))) {
        user[0] = L'\0';
        domain[0] = L'\0';
        return HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    return S_OK;
}

} // namespace HLX
