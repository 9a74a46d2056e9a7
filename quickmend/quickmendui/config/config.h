#pragma once
// The launcher's configuration XML: the depots and the Config/Settings keys, as plain data that the
// main window applies. The text comes from the configuration built into the program, else from
// "zarnpatch.xml" in the current folder (the program's folder).
#include <QMap>
#include <QString>

#include "core/hlxstring.h"
#include "depotconfig.h"

class TiXmlDocument;
class TiXmlElement;

// Defined only by a program that carries a configuration: its bytes and their count.
extern "C" const char* ZarnEmbeddedConfig(unsigned long* size) __attribute__((weak));

namespace HLX {

// File name of the configuration beside the program.
extern const char CONFIG_FILE_NAME[];

struct LauncherConfig {
    DepotList depots;
    QString defaultDepot = QStringLiteral("0");
    bool simpleInterface = false;
    QString patcherVersionUrl;
    QString selfUpdateExe;
    QString adUrl;
    // Region name (as stored in the settings file) to depot Name.
    QMap<QString, QString> regions;
};

// The whole file; empty when it is missing, empty or cannot be read whole.
hlx::string LoadFileText(const char* path);
// The configuration built into the program; empty when there is none.
hlx::string LoadConfigResource();
// The built-in configuration, else CONFIG_FILE_NAME in the current folder.
hlx::string LoadConfigText();

// Parses the text into config. A text that is not well-formed XML gives false and leaves config
// as it was; otherwise config is replaced whole and the result is ParseConfig's.
bool LoadConfigString(const char* text, LauncherConfig& config);
bool LoadConfigFile(const char* path, LauncherConfig& config);
// Reads a parsed document into config (which should be fresh: depots are appended). False when the
// depot list is present but cannot be read.
bool ParseConfig(const TiXmlDocument& document, LauncherConfig& config);

// The text of parent's child element name when its first child is text, else fallback.
const char* ChildText(const TiXmlElement* parent, const char* name, const char* fallback);

} // namespace HLX
