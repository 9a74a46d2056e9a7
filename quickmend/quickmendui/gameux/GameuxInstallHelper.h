#pragma once
// Registration of the game for the desktop's game list: through the Game Explorer when the
// system has one, else as the registry entry read on upgrade plus play and support task
// shortcuts made from the game definition. The launcher calls GameExplorerRegister before it
// starts the client and ignores the result; the removal mirrors the registration.
// Wide paths keep '\' between folders; texts that do not fit their buffers fail, never cut.
#include "platform/hresult.h"
#include "platform/registrystore.h"

#include <cstddef>

class TiXmlElement;

namespace HLX {

class IGameExplorer;
class IGameExplorer2;

// Install scope.
enum {
    GIS_CURRENT_USER = 2,
    GIS_ALL_USERS = 3,
};

HRESULT GameExplorerRegister(const char* strGDFBinPath, const char* strGameInstallPath, int scope);
HRESULT GameExplorerRegisterWide(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope);

HRESULT InstallGameViaGameExplorer2(IGameExplorer2* explorer, const wchar_t* strGDFBinPath,
                                    const wchar_t* strGameInstallPath, int scope);
HRESULT AddGameViaGameExplorer(IGameExplorer* explorer, const wchar_t* strGDFBinPath,
                               const wchar_t* strGameInstallPath, int scope);
HRESULT RegisterForWindowsUpgrade(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope);

HRESULT CreateTasksFromGdf(const wchar_t* strGDFBinPath, const wchar_t* strGameInstallPath, int scope);
HRESULT CreateTaskFromNode(const TiXmlElement* task, const wchar_t* strGDFBinPath,
                           const wchar_t* strGameInstallPath, int scope, bool primary, bool support);
HRESULT CreateTaskShortcut(int scope, const wchar_t* strGDFBinPath, const wchar_t* taskName, const wchar_t* target,
                           const wchar_t* arguments, int index, bool support, bool setWorkingDirectory);
HRESULT CreateShortcut(const wchar_t* target, const wchar_t* arguments, const wchar_t* linkPath,
                       bool setWorkingDirectory);

// S_OK when the game is registered (Game Explorer's list, else an upgrade key), else E_FAIL.
HRESULT FindInstanceGuid(const wchar_t* strGDFBinPath, GUID* instanceGuid);
bool FindGuidInUpgradeKey(RegHive hive, const wchar_t* strGDFBinPath, GUID* instanceGuid);
HRESULT CreateInstanceGuid(GUID* guid);
HRESULT GuidFromString(const wchar_t* text, GUID* guid);
HRESULT GuidToString(const GUID* guid, wchar_t* buffer, size_t size);
// 0 mapped, 1 unknown.
int KnownFolderToCsidl(const wchar_t* text, int* csidl);
// 0 found, 1 not found, 2 too long for the buffer (left empty).
int GetAttributeValue(const TiXmlElement* node, const wchar_t* name, wchar_t* buffer, size_t size);

HRESULT GameExplorerUnregister(const char* strGDFBinPath);
HRESULT GameExplorerUnregisterWide(const wchar_t* strGDFBinPath);
HRESULT UninstallGameViaGameExplorer2(IGameExplorer2* explorer, const wchar_t* strGDFBinPath);
HRESULT RemoveGameViaGameExplorer(IGameExplorer* explorer, const wchar_t* strGDFBinPath);
HRESULT RemoveFromWindowsUpgradeList(const wchar_t* strGDFBinPath);
HRESULT RemoveTaskFolders(const wchar_t* strGDFBinPath);

// User and domain (the host) of the account that runs this process.
HRESULT GetCurrentUserAndDomain(wchar_t* user, size_t userSize, wchar_t* domain, size_t domainSize);

} // namespace HLX
