#include "quickmendui/config/settingsfiles.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include "platform/ownfolders.h"
#include "platform/win32error.h"

namespace HLX {

const char SETTINGS_KEY_LOGIN[] = "Patcher/Login";
const char SETTINGS_KEY_LANGUAGE[] = "Patcher/Language";
const char SETTINGS_KEY_REGION[] = "Patcher/Region";
const char GAME_SETTINGS_KEY_WINDOW_MODE[] = "Video/WindowMode";

namespace {

// The settings' folder below the configuration folder.
const char kBelowConfig[] = "Corvath/Zarn";

QString ConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString UnderConfigFolder(const char* suffix)
{
    return ConfigFolder() + QLatin1String(suffix);
}

// Writes one value. The file holds the player's login: its folders are the player's alone (also when
// an earlier version made them open) before anything is written, and so is the file, which QSettings
// writes anew with the default mode.
void WriteSetting(const QString& path, const char* key, const QVariant& value, bool privateFile)
{
    if (MakeOwnFolders(ConfigFolder().toStdString(), kBelowConfig) != ERROR_SUCCESS)
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
    settings.sync();
    if (privateFile && QFile::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

QString GetSettingsFilePath()
{
    return UnderConfigFolder("/Corvath/Zarn/zarnpatch.cfg");
}

QString GetGameSettingsFilePath()
{
    return UnderConfigFolder("/Corvath/Zarn/zarn.cfg");
}

QString GetWebCacheDirectory()
{
    return UnderConfigFolder("/Corvath/Zarn/patcher_cache");
}

QString ReadPatcherSetting(const char* key)
{
    QSettings settings(GetSettingsFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), QString()).toString();
}

void WritePatcherSetting(const char* key, const QString& value)
{
    WriteSetting(GetSettingsFilePath(), key, value, true);
}

int ReadGameWindowMode()
{
    QSettings settings(GetGameSettingsFilePath(), QSettings::IniFormat);
    bool ok = false;
    int mode = settings.value(QLatin1String(GAME_SETTINGS_KEY_WINDOW_MODE), DEFAULT_WINDOW_MODE).toInt(&ok);
    return ok ? mode : DEFAULT_WINDOW_MODE;
}

void WriteGameWindowMode(int mode)
{
    // The game's own file keeps its mode; its folder is ours.
    WriteSetting(GetGameSettingsFilePath(), GAME_SETTINGS_KEY_WINDOW_MODE, mode, false);
}

} // namespace HLX
