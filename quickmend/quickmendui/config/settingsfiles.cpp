#include "quickmendui/config/settingsfiles.h"

#include <QSettings>
#include <QStandardPaths>

namespace HLX {

const char SETTINGS_KEY_LOGIN[] = "Patcher/Login";
const char SETTINGS_KEY_LANGUAGE[] = "Patcher/Language";
const char SETTINGS_KEY_REGION[] = "Patcher/Region";
const char GAME_SETTINGS_KEY_WINDOW_MODE[] = "Video/WindowMode";

namespace {

QString UnderConfigFolder(const char* suffix)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String(suffix);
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
    QSettings settings(GetSettingsFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(key), value);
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
    QSettings settings(GetGameSettingsFilePath(), QSettings::IniFormat);
    settings.setValue(QLatin1String(GAME_SETTINGS_KEY_WINDOW_MODE), mode);
}

} // namespace HLX
