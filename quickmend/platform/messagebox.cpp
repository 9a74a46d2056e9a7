/*
 * Routes message boxes to one handler held under a mutex, or to standard error.
 */
#include "platform/messagebox.h"

#include "platform/widepath.h"

#include <cstdio>
#include <cwchar>
#include <mutex>
#include <utility>

namespace HLX {

namespace {
std::mutex g_lock;
MessageBoxHandler g_handler;
} // namespace

void MessageBoxSetHandler(MessageBoxHandler handler)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_handler = std::move(handler);
}

void ShowMessageBox(const wchar_t* text, const wchar_t* caption)
{
    // The handler is copied under the lock and called outside it, so it may replace the handler or
    // block without holding g_lock.
    MessageBoxHandler handler;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        handler = g_handler;
    }
    if (handler) {
        handler(text ? text : L"", caption ? caption : L"");
        return;
    }
    fprintf(stderr, "%s: %s\n", WideToUtf8(caption ? caption : L"").c_str(), WideToUtf8(text ? text : L"").c_str());
}

} // namespace HLX
