#include "quickmendui/app/zarnpatchapplication.h"

#include <QDebug>
#include <QDir>
#include <QSettings>
#include <QSocketNotifier>

#include <locale.h>

#include "platform/windowmessages.h"
#include "quickmendui/app/launcherconstants.h"
#include "quickmendui/window/zarnpatchui.h"
#include "zarnappid.h"

ZarnPatchApplication::ZarnPatchApplication(int& argc, char** argv)
    : detail::ArgumentCount(argc),
      QApplication(argumentCount, argv),
      m_argv(argv),
      m_mainWindow(nullptr)
{
    // Qt set the user's locale; numbers are read and written the C way.
    setlocale(LC_NUMERIC, "C");
    QCoreApplication::setOrganizationName(QString::fromLatin1(HLX::ORGANIZATION_NAME));
    QCoreApplication::setApplicationName(QString::fromLatin1(HLX::APPLICATION_TITLE));
    // The installed desktop entry's name: the desktop finds the window's icon and progress by it.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ZARN_APP_ID));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    m_mainWindow = new HLX::ZarnPatchUI(nullptr, Qt::WindowFlags());
}

ZarnPatchApplication::~ZarnPatchApplication()
{
    for (auto& listener : m_listeners)
        if (listener)
            listener->Close();
    delete m_mainWindow;
    m_mainWindow = nullptr;
}

int ZarnPatchApplication::Run(const char* depot, bool simple, int realmId, uint64_t characterId)
{
    m_mainWindow->LoadEmbeddedConfig();
    if (depot && depot[0])
        m_mainWindow->SetCommandLineDepot(depot);
    m_mainWindow->SetRealmId(realmId);
    m_mainWindow->SetCharacterId(characterId);
    if (simple)
        m_mainWindow->SetSimpleInterface(true);
    m_mainWindow->LoadSettings();
    if (!m_mainWindow->Init())
        return 0;
    ListenForWindowMessages();
    m_mainWindow->show();
    m_mainWindow->activateWindow();
    m_mainWindow->raise();
    return QApplication::exec();
}

void ZarnPatchApplication::ListenForWindowMessages()
{
    const char* titles[] = {HLX::LAUNCHER_WINDOW_TITLE, HLX::APPLICATION_TITLE};
    for (int i = 0; i < 2; ++i) {
        auto listener = std::make_unique<HLX::WindowMessageListener>();
        if (!listener->Listen(HLX::LAUNCHER_WINDOW_CLASS, titles[i]))
            continue;
        HLX::WindowMessageListener* raw = listener.get();
        auto* notifier = new QSocketNotifier(raw->Descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, raw] { raw->Dispatch([this](const HLX::WindowMessage& m) { return Answer(m); }); });
        m_listeners[i] = std::move(listener);
    }
}

int64_t ZarnPatchApplication::Answer(const HLX::WindowMessage& message)
{
    return HandleWindowMessage(message.message, message.wParam, message.lParam) ? 1 : 0;
}

bool ZarnPatchApplication::HandleWindowMessage(uint32_t message, uint64_t wParam, uint64_t lParam)
{
    switch (message) {
    case HLX::WINDOW_MESSAGE_RESTORE_AND_RAISE:
        qInfo("Raised at the request of a second launcher");
        if (m_mainWindow->isMinimized())
            m_mainWindow->showNormal();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
        return true;
    case HLX::WM_AUTOLAUNCH_REALM:
        m_mainWindow->SetRealmId(int(wParam));
        return true;
    case HLX::WM_AUTOLAUNCH_CHARACTER:
        m_mainWindow->SetCharacterId((uint64_t(uint32_t(wParam)) << 32) | uint32_t(lParam));
        m_mainWindow->OnAutolaunchRequest();
        return true;
    default:
        return false;
    }
}
