#include "quickmendui/launch/gamelauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <vector>

#include "depotconfig.h"
#include "platform/process.h"
#include "platform/privatetemp.h"
#include "quickmendui/gameux/GameuxInstallHelper.h"

namespace HLX {

namespace {

const char kProviderName[] = "CorvathGameProvider.dll";

QString Text(const hlx::string& text)
{
    return QFile::decodeName(text.c_str() ? text.c_str() : "");
}

// Where a token file went: its path and the private folder made for it (empty: none was made).
struct TokenFile {
    QString path;
    QByteArray madeDir;

    void Remove() const { RemovePrivateTempFile(QFile::encodeName(path).constData(), madeDir.constData()); }
};

// Writes the token's bytes, as they are, into a new private file; false (nothing left) on failure.
bool WriteTokenFile(const QByteArray& token, TokenFile* made)
{
    *made = TokenFile();
    char name[4096];
    char folder[4096];
    int fd = MakePrivateTempFile("tkt", name, sizeof name, folder, sizeof folder);
    if (fd < 0)
        return false;
    made->path = QFile::decodeName(name);
    made->madeDir = folder;
    QFile file;
    bool written = file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) &&
                   file.write(token) == token.size() && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        made->Remove();
        *made = TokenFile();
        return false;
    }
    return true;
}

} // namespace

void GameLauncher::SetAutolaunch(qint32 realmId, quint64 characterId)
{
    m_realmId = realmId;
    m_characterId = characterId;
}

QString GameLauncher::FillTemplate(const QString& argumentsTemplate, const QString& userName, const QString& tokenPath,
                                   const QString& languageName)
{
    static const QString kPlaceholders[] = {QStringLiteral("{username}"), QStringLiteral("{token}"),
                                            QStringLiteral("{language}")};
    const QString* values[] = {&userName, &tokenPath, &languageName};
    QString out;
    qsizetype i = 0;
    while (i < argumentsTemplate.size()) {
        bool replaced = false;
        for (int p = 0; p < 3 && !replaced; ++p) {
            if (QStringView(argumentsTemplate).mid(i).startsWith(kPlaceholders[p])) {
                out += *values[p];
                i += kPlaceholders[p].size();
                replaced = true;
            }
        }
        if (!replaced)
            out += argumentsTemplate.at(i++);
    }
    return out;
}

QString GameLauncher::TakeAutolaunchPart()
{
    if (m_realmId == 0 || m_characterId == 0)
        return QString();
    // Built from parts: "%1"-like text in one value must not be substituted again.
    QString part = QStringLiteral(" --realm=") + QString::number(m_realmId) + QStringLiteral(" --character=") +
                   QString::number(m_characterId);
    m_realmId = 0;
    m_characterId = 0;
    return part;
}

QStringList GameLauncher::SplitArguments(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

QString GameLauncher::ConfiguredPath(const char* path)
{
    QString text = QFile::decodeName(path ? path : "");
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

LaunchResult GameLauncher::Failure(LauncherErrorNumber errorNumber)
{
    const LauncherMessage message = FindLauncherMessage(errorNumber);
    LaunchResult result;
    result.errorNumber = errorNumber;
    result.title = message.title;
    result.text = message.text;
    return result;
}

LaunchResult GameLauncher::StartClient(const DepotConfig& depot, const QString& arguments,
                                       LauncherErrorNumber errorNumber)
{
    // A relative Executable starts at the current folder (the launcher's own).
    const QFileInfo executable(ConfiguredPath(depot.Executable.c_str()));
    const QByteArray program = QFile::encodeName(executable.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(executable.absolutePath());

    std::vector<QByteArray> parts{program};
    for (const QString& argument : SplitArguments(arguments))
        parts.push_back(argument.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& part : parts)
        argv.push_back(part.constData());
    argv.push_back(nullptr);

    ProcessOptions options;
    options.argv = argv.data();
    options.workingDir = folder.constData();
    pid_t pid = 0;
    if (depot.Executable.empty() || StartDetachedProcess(options, &pid) != 0)
        return Failure(errorNumber);
    LaunchResult result;
    result.started = true;
    result.processId = pid;
    return result;
}

void GameLauncher::RegisterGame(const DepotConfig& depot)
{
    const QString executable =
        QDir::toNativeSeparators(QFileInfo(ConfiguredPath(depot.Executable.c_str())).absoluteFilePath());
    const QString install = QDir::toNativeSeparators(QDir(ConfiguredPath(depot.LocalDir.c_str())).absolutePath());
    const QString provider = QDir::toNativeSeparators(install + QLatin1Char('/') + QLatin1String(kProviderName));
    // Both registrations are best effort: the game starts whatever they answer.
    GameExplorerRegister(executable.toStdString().c_str(), install.toStdString().c_str(), GIS_CURRENT_USER);
    GameExplorerRegister(provider.toStdString().c_str(), install.toStdString().c_str(), GIS_CURRENT_USER);
}

LaunchResult GameLauncher::Launch(const DepotConfig& depot, const QString& languageName)
{
    QString arguments = FillTemplate(Text(depot.Arguments), QString(), QString(), languageName);
    arguments += TakeAutolaunchPart();
    return StartClient(depot, arguments, LAUNCHER_ERROR_CLIENT_START);
}

LaunchResult GameLauncher::LaunchAuthenticated(const DepotConfig& depot, const QString& userName,
                                               const QByteArray& token, const QString& languageName)
{
    TokenFile tokenFile;
    if (!WriteTokenFile(token, &tokenFile))
        return Failure(LAUNCHER_ERROR_TOKEN_FILE);

    QString arguments = FillTemplate(Text(depot.Arguments), userName, tokenFile.path, languageName);
    arguments += TakeAutolaunchPart();
    RegisterGame(depot);

    LaunchResult result = StartClient(depot, arguments, LAUNCHER_ERROR_LOGIN_CLIENT_START);
    if (!result.started)
        tokenFile.Remove();
    return result;
}

} // namespace HLX
