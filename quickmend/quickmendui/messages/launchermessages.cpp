#include "quickmendui/messages/launchermessages.h"

#include <QCoreApplication>

namespace HLX {

namespace {

// A source text and its disambiguation (null: none).
struct SourceText {
    const char* source;
    const char* comment;
};

struct LauncherMessageEntry {
    LauncherErrorNumber number;
    const char* context; // the one its macros name: lupdate reads theirs, the lookup this one
    SourceText title;
    SourceText text;
};

// The window's boxes are in its own context, the prerequisite checks' in QObject's.
const char kWindow[] = "HLX::ZarnPatchUI";
const char kChecks[] = "QObject";

const LauncherMessageEntry kLauncherMessages[] = {
    {LAUNCHER_ERROR_LOW_DISK_SPACE, kWindow, QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Low Disk Space", "Error"),
     QT_TRANSLATE_NOOP3("HLX::ZarnPatchUI", "Patching requires %1GB of disk space. You only have %2GB. (Error #1017)",
                        "Error")},
    {LAUNCHER_ERROR_LOGIN_CLIENT_START,
     kWindow,
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Launch Failed"), nullptr},
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Zarn has failed to launch. (Error #1018)"), nullptr}},
    {LAUNCHER_ERROR_CLIENT_START,
     kWindow,
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Launch Failed"), nullptr},
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Zarn has failed to launch. (Error #1019)"), nullptr}},
    {LAUNCHER_ERROR_TOKEN_FILE,
     kWindow,
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Launch Failed"), nullptr},
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Zarn has failed to launch. (Error #1020)"), nullptr}},
    {LAUNCHER_ERROR_NO_SELF_VERSION,
     kWindow,
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI", "Error!"), nullptr},
     {QT_TRANSLATE_NOOP("HLX::ZarnPatchUI",
                        "Unable to connect with the patch server, please try again later. (Error #1021)"),
      nullptr}},
    {LAUNCHER_ERROR_DIRECTX_DOWNLOAD,
     kChecks,
     QT_TRANSLATE_NOOP3("QObject", "Download Failed", "Download"),
     {QT_TRANSLATE_NOOP("QObject", "Unable to download DirectX web setup. (Error #4001)"), nullptr}},
    {LAUNCHER_ERROR_DIRECTX_SETUP_START,
     kChecks,
     QT_TRANSLATE_NOOP3("QObject", "Setup Failed", "Download"),
     {QT_TRANSLATE_NOOP("QObject", "DirectX Web Setup Failed to start. (Error #4002)"), nullptr}},
};

} // namespace

LauncherMessage FindLauncherMessage(LauncherErrorNumber number)
{
    for (const LauncherMessageEntry& e : kLauncherMessages) {
        if (e.number == number)
            return {QCoreApplication::translate(e.context, e.title.source, e.title.comment),
                    QCoreApplication::translate(e.context, e.text.source, e.text.comment)};
    }
    return LauncherMessage();
}

} // namespace HLX
