#pragma once
// The launcher's application object: names, settings format and working folder of the process, and
// the one main window it creates and owns.
#include <QApplication>

#include <stdint.h>

#include <memory>

class QSocketNotifier;

namespace HLX {
class WindowMessageListener;
class ZarnPatchUI;
struct WindowMessage;
}

namespace detail {
// Holds the argument count QApplication keeps a reference to; constructed before that base.
struct ArgumentCount {
    explicit ArgumentCount(int count) : argumentCount(count) {}
    int argumentCount;
};
} // namespace detail

class ZarnPatchApplication : private detail::ArgumentCount, public QApplication
{
public:
    ZarnPatchApplication(int& argc, char** argv);
    ~ZarnPatchApplication() override;

    // Configures, initialises and shows the main window, then runs the event loop; its result.
    int Run(const char* depot, bool simple, int realmId, uint64_t characterId);

    // A window message sent to the running launcher: 1030 carries the realm id, 1031 the character
    // id (high 32 bits in wParam, low in lParam) and asks for the autolaunch; a second instance asks
    // to restore and raise the window. True when handled (the answer is then 1).
    bool HandleWindowMessage(uint32_t message, uint64_t wParam, uint64_t lParam);

    HLX::ZarnPatchUI* GetMainWindow() const { return m_mainWindow; }

private:
    // Listens as the launcher window (autolaunch) and under the application title (second instance).
    void ListenForWindowMessages();
    int64_t Answer(const HLX::WindowMessage& message);

    char** m_argv;
    HLX::ZarnPatchUI* m_mainWindow;
    std::unique_ptr<HLX::WindowMessageListener> m_listeners[2];
};
