#pragma once
// MessageBoxW(NULL, text, caption, MB_OK) for code below the launcher's widgets. The launcher
// installs a handler that shows a real box; without one the message goes to standard error.
#include <functional>

namespace HLX {

typedef std::function<void(const wchar_t* text, const wchar_t* caption)> MessageBoxHandler;

// An empty handler restores the default.
void MessageBoxSetHandler(MessageBoxHandler handler);
void ShowMessageBox(const wchar_t* text, const wchar_t* caption);

} // namespace HLX
