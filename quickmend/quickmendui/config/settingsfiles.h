#pragma once
// The per-user settings files (INI) and the web cache folder, under the user's configuration folder
// (XDG: $XDG_CONFIG_HOME, else ~/.config) in Corvath/Zarn.
#include <QString>

namespace HLX {

// <config>/Corvath/Zarn/zarnpatch.cfg: group "Patcher" with "Login", "Language" and "Region". Written
// 0600, in folders (Corvath, Zarn) that are 0700, also when an earlier version made them open.
QString GetSettingsFilePath();
// <config>/Corvath/Zarn/zarn.cfg: the game's own settings; the launcher writes "Video/WindowMode".
QString GetGameSettingsFilePath();
// <config>/Corvath/Zarn/patcher_cache: the web views' disk cache.
QString GetWebCacheDirectory();

// Keys of the settings files.
extern const char SETTINGS_KEY_LOGIN[];       // "Patcher/Login"
extern const char SETTINGS_KEY_LANGUAGE[];    // "Patcher/Language"
extern const char SETTINGS_KEY_REGION[];      // "Patcher/Region"
extern const char GAME_SETTINGS_KEY_WINDOW_MODE[]; // "Video/WindowMode"
const int DEFAULT_WINDOW_MODE = 1;

// Reading and writing single values; strings default to empty.
QString ReadPatcherSetting(const char* key);
void WritePatcherSetting(const char* key, const QString& value);
int ReadGameWindowMode();
void WriteGameWindowMode(int mode);

} // namespace HLX
