#include "quickmendui/config/config.h"

#include <stdio.h>
#include <stdlib.h>

#include <tinyxml.h>

#include "base/filehandle.h"
#include "base/wholefile.h"
#include "xml/xmltext.h"

namespace HLX {

const char CONFIG_FILE_NAME[] = "zarnpatch.xml";

namespace {

// Grows by doubling, so that a large file is not copied once per block.
bool AppendToText(void* context, const char* bytes, size_t size)
{
    hlx::string& text = *static_cast<hlx::string*>(context);
    const size_t needed = text.size() + size;
    if (needed >= text.capacity()) {
        size_t grown = needed < hlx::string::max_length / 2 ? 2 * needed : hlx::string::max_length;
        if (!text.reserve(grown) && !text.reserve(needed))
            return false;
    }
    text.append(bytes, size);
    return true;
}

} // namespace

hlx::string LoadFileText(const char* path)
{
    hlx::string text;
    if (!path || !*path)
        return text;
    FileHandle file(fopen(path, "rb"));
    if (!file)
        return text;
    // Sized first: a pipe in the file's place gives nothing rather than holding the caller.
    hlx::string read;
    if (ReadWholeFile(file.Get(), hlx::string::max_length, kWholeFileSizedFirst, AppendToText, &read) == 0)
        text = read;
    return text;
}

hlx::string LoadConfigResource()
{
    hlx::string text;
    if (!ZarnEmbeddedConfig)
        return text;
    unsigned long size = 0;
    const char* bytes = ZarnEmbeddedConfig(&size);
    if (bytes && size > 0)
        text.assign(bytes, size);
    return text;
}

hlx::string LoadConfigText()
{
    hlx::string text = LoadConfigResource();
    if (text.empty())
        text = LoadFileText(CONFIG_FILE_NAME);
    return text;
}

const char* ChildText(const TiXmlElement* parent, const char* name, const char* fallback)
{
    if (!parent)
        return fallback;
    const TiXmlElement* child = parent->FirstChildElement(name);
    if (!child)
        return fallback;
    const TiXmlNode* first = child->FirstChild();
    if (!first || !first->ToText() || !first->Value())
        return fallback;
    return first->Value();
}

bool ParseConfig(const TiXmlDocument& document, LauncherConfig& config)
{
    bool result = true;
    const TiXmlElement* root = document.RootElement();
    if (root && root->ValueStr() != "Config")
        root = nullptr;
    if (root && root->FirstChildElement("Depots"))
        result = config.depots.LoadDocument(document);

    const TiXmlElement* settings = root ? root->FirstChildElement("Settings") : nullptr;
    config.defaultDepot = QString::fromLatin1(ChildText(settings, "DefaultDepot", "0"));
    if (atoi(ChildText(settings, "SimpleInterface", "0")) != 0)
        config.simpleInterface = true;
    config.patcherVersionUrl = QString::fromLatin1(ChildText(settings, "PatcherVersionURL", ""));
    config.selfUpdateExe = QString::fromLatin1(ChildText(settings, "SelfUpdateExe", ""));
    config.adUrl = QString::fromLatin1(ChildText(settings, "AdUrl", ""));
    if (settings) {
        for (const TiXmlElement* region = settings->FirstChildElement("Region"); region;
             region = region->NextSiblingElement("Region")) {
            const char* name = region->Attribute("Name");
            const char* depot = region->Attribute("Depot");
            if (name && *name && depot && *depot)
                config.regions.insert(QString::fromLatin1(name), QString::fromLatin1(depot));
        }
    }
    return result;
}

bool LoadConfigString(const char* text, LauncherConfig& config)
{
    TiXmlDocument document;
    if (!ParseXmlText(document, text, TIXML_ENCODING_UNKNOWN))
        return false;
    LauncherConfig fresh;
    bool result = ParseConfig(document, fresh);
    config = fresh;
    return result;
}

bool LoadConfigFile(const char* path, LauncherConfig& config)
{
    hlx::string text = LoadFileText(path);
    return LoadConfigString(text.c_str(), config);
}

} // namespace HLX
