#pragma once
// Task shortcuts as freedesktop desktop entries in place of shell links: the same folder and
// name, with kShortcutSuffix for ".lnk". A target with a URL scheme becomes a Link entry,
// anything else an Application entry that runs the target with its arguments.
#include "platform/hresult.h"

#include <string>

namespace HLX {

extern const wchar_t kShortcutSuffix[];

// IShellLinkW with IPersistFile.
class ShellLink {
public:
    void SetPath(const wchar_t* target) { m_target = target ? target : L""; }
    void SetArguments(const wchar_t* arguments) { m_arguments = arguments ? arguments : L""; }
    void SetWorkingDirectory(const wchar_t* folder) { m_workingDirectory = folder ? folder : L""; }

    // Writes the entry at linkPath through a temporary file and a rename; the entry's Name is
    // the link's file name without the suffix.
    HRESULT Save(const wchar_t* linkPath) const;

    // The entry's text as Save writes it.
    std::string Text(const wchar_t* linkPath) const;

private:
    std::wstring m_target;
    std::wstring m_arguments;
    std::wstring m_workingDirectory;
};

} // namespace HLX
