#pragma once
// Starting the game client: its command line from the depot's Arguments template, the token file of
// a login, the game registration, and the detached start in the client's own folder. The main window
// keeps one launcher, hands it what the player chose and shows a failure's box.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "quickmendui/messages/launchermessages.h"

namespace HLX {

struct DepotConfig;

// The outcome of one launch. A failure carries its error number and the critical box's words.
struct LaunchResult {
    bool started = false;
    qint64 processId = 0;
    LauncherErrorNumber errorNumber = LAUNCHER_ERROR_NONE; // a failure's: 1018, 1019 or 1020
    QString title;
    QString text;
};

class GameLauncher {
public:
    // The ids of "-autolaunch" (0 = none); the first launch that carries them consumes them.
    void SetAutolaunch(qint32 realmId, quint64 characterId);
    qint32 GetRealmId() const { return m_realmId; }
    quint64 GetCharacterId() const { return m_characterId; }

    // A depot without GameAuthentication: no user name, no token.
    LaunchResult Launch(const DepotConfig& depot, const QString& languageName);
    // After a login: token is the whole login reply, byte for byte; it reaches the client as a file
    // readable only by this user in a folder of this user's alone (MakePrivateTempFile), which the
    // client removes. A failed start removes it.
    LaunchResult LaunchAuthenticated(const DepotConfig& depot, const QString& userName, const QByteArray& token,
                                     const QString& languageName);

    // Replaces "{username}", "{token}" and "{language}" in one pass over the template, so text
    // put in is never read as a placeholder again.
    static QString FillTemplate(const QString& argumentsTemplate, const QString& userName, const QString& tokenPath,
                                const QString& languageName);
    // " --realm=<realm> --character=<character>" when both ids are set, which it then clears; else empty.
    QString TakeAutolaunchPart();
    // Split at each single blank, empty parts kept; quotes group nothing.
    static QStringList SplitArguments(const QString& text);
    // A path of the configuration ('\' or '/' between folders) as this system writes it.
    static QString ConfiguredPath(const char* path);

private:
    static LaunchResult Failure(LauncherErrorNumber errorNumber);
    static LaunchResult StartClient(const DepotConfig& depot, const QString& arguments,
                                    LauncherErrorNumber errorNumber);
    static void RegisterGame(const DepotConfig& depot);

    qint32 m_realmId = 0;
    quint64 m_characterId = 0;
};

} // namespace HLX
