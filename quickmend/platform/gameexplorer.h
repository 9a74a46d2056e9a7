#pragma once
// The Game Explorer and WMI services that the game registration talks to, the COM apartment
// calls around them and CoCreateGuid. Linux has neither service: the system factory answers
// every creation with REGDB_E_CLASSNOTREG, so the registration takes its own fallback path.
// Tests install a recording factory with ComSetFactory.
#include "platform/hresult.h"

#include <memory>
#include <string>

namespace HLX {

// IGameExplorer: the first Game Explorer interface.
class IGameExplorer {
public:
    virtual ~IGameExplorer() = default;
    virtual HRESULT AddGame(const wchar_t* gdfBinaryPath, const wchar_t* installPath, int scope,
                            GUID* instanceGuid) = 0;
    virtual HRESULT RemoveGame(const GUID& instanceGuid) = 0;
    virtual HRESULT VerifyAccess(const wchar_t* gdfBinaryPath, bool* hasAccess) = 0;
};

// IGameExplorer2: installs and removes by definition file; the service makes the tasks itself.
class IGameExplorer2 {
public:
    virtual ~IGameExplorer2() = default;
    virtual HRESULT InstallGame(const wchar_t* gdfBinaryPath, const wchar_t* installPath, int scope) = 0;
    virtual HRESULT UninstallGame(const wchar_t* gdfBinaryPath) = 0;
};

// A connection to a WMI namespace (IWbemLocator::ConnectServer's IWbemServices).
class IWbemServices {
public:
    virtual ~IWbemServices() = default;
    // Runs the query, takes its first object within timeoutMs and reads one of its properties.
    // S_OK with *isString telling whether the property holds text; a failure when no object came.
    virtual HRESULT QueryFirstProperty(const wchar_t* language, const wchar_t* query, long flags,
                                       long timeoutMs, const wchar_t* property, std::wstring* value,
                                       bool* isString) = 0;
};

// CoCreateInstance of the three classes the registration uses.
class ComFactory {
public:
    virtual ~ComFactory() = default;
    virtual HRESULT CreateGameExplorer2(std::unique_ptr<IGameExplorer2>* out) = 0;
    virtual HRESULT CreateGameExplorer(std::unique_ptr<IGameExplorer>* out) = 0;
    virtual HRESULT ConnectWbem(const wchar_t* nameSpace, std::unique_ptr<IWbemServices>* out) = 0;
};

// The factory in use; ComSetFactory(nullptr) restores the system's.
ComFactory* ComGetFactory();
void ComSetFactory(ComFactory* factory);

// CoInitializeEx(NULL, COINIT_APARTMENTTHREADED) and CoUninitialize, counted per thread:
// S_OK for the first initialisation of a thread, S_FALSE for nested ones.
HRESULT ComInitialize();
void ComUninitialize();
int ComApartmentDepth();

// CoCreateGuid: a random (version 4) GUID.
HRESULT ComCreateGuid(GUID* guid);

} // namespace HLX
