#include "platform/desktopentry.h"

#include "platform/widepath.h"

#include <cwchar>

namespace HLX {

const wchar_t kShortcutSuffix[] = L".desktop";

namespace {

// "scheme:" of two or more letters, so that a drive letter is not taken for one.
bool IsUrl(const std::wstring& target)
{
    size_t colon = target.find(L':');
    if (colon == std::wstring::npos || colon < 2)
        return false;
    for (size_t i = 0; i < colon; i++) {
        wchar_t c = target[i];
        bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
        bool other = (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.';
        if (!letter && !(i > 0 && other))
            return false;
    }
    return true;
}

// The escapes of a string value in a desktop entry.
std::string EscapeValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c; break;
        }
    }
    return out;
}

// '%' starts a field code in Exec: a literal one is doubled.
std::string EscapePercent(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

std::string QuoteProgram(const std::string& path)
{
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string EntryName(const wchar_t* linkPath)
{
    std::wstring path(linkPath ? linkPath : L"");
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t suffix = wcslen(kShortcutSuffix);
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kShortcutSuffix) == 0)
        name.resize(name.size() - suffix);
    return WideToUtf8(name);
}

} // namespace

std::string ShellLink::Text(const wchar_t* linkPath) const
{
    std::string text = "[Desktop Entry]\n";
    text += "Name=" + EscapeValue(EntryName(linkPath)) + "\n";
    if (IsUrl(m_target)) {
        text += "Type=Link\n";
        text += "URL=" + EscapeValue(WideToUtf8(m_target)) + "\n";
        return text;
    }
    text += "Type=Application\n";
    std::string exec = EscapePercent(QuoteProgram(WidePathToNative(m_target.c_str())));
    if (!m_arguments.empty())
        exec.append(" ").append(EscapePercent(WideToUtf8(m_arguments)));
    text += "Exec=" + EscapeValue(exec) + "\n";
    if (!m_workingDirectory.empty())
        text += "Path=" + EscapeValue(WidePathToNative(m_workingDirectory.c_str())) + "\n";
    return text;
}

HRESULT ShellLink::Save(const wchar_t* linkPath) const
{
    if (!linkPath || !*linkPath)
        return E_INVALIDARG;
    std::string text = Text(linkPath);
    return HRESULT_FROM_WIN32(WriteFileReplacing(WidePathToNative(linkPath), text.data(), text.size(), 0644));
}

} // namespace HLX
