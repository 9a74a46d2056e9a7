#include "depotconfig.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <tinyxml.h>

#include "base/filehandle.h"
#include "base/wholefile.h"
#include "core/boundedtext.h"
#include "core/vector.h"
#include "patchingdirector.h"
#include "platform/fs.h"
#include "xml/xmltext.h"

namespace HLX {

DepotConfig::DepotConfig()
    : VersionsName("versions.txt"),
      PatchAuthentication(false),
      GameAuthentication(false),
      Renewer(false),
      Hidden(false),
      RedownloadFromZero(false)
{
}

namespace {

struct TextKey {
    const char* key;
    hlx::string DepotConfig::*field;
};

struct FlagKey {
    const char* key;
    bool DepotConfig::*field;
};

const TextKey kTextKeys[] = {
    {"DisplayName", &DepotConfig::DisplayName},
    {"LocalDir", &DepotConfig::LocalDir},
    {"ApplyDir", &DepotConfig::ApplyDir},
    {"OldDir", &DepotConfig::OldDir},
    {"DownloadDir", &DepotConfig::DownloadDir},
    {"RemoteUrl", &DepotConfig::RemoteUrl},
    {"Executable", &DepotConfig::Executable},
    {"Arguments", &DepotConfig::Arguments},
    {"ManifestName", &DepotConfig::ManifestName},
    {"VersionsName", &DepotConfig::VersionsName},
    {"AuthUrl", &DepotConfig::AuthUrl},
    {"AnnouncementUrl", &DepotConfig::AnnouncementUrl},
};

const FlagKey kFlagKeys[] = {
    {"PatchAuthentication", &DepotConfig::PatchAuthentication},
    {"GameAuthentication", &DepotConfig::GameAuthentication},
    {"Renewer", &DepotConfig::Renewer},
    {"Hidden", &DepotConfig::Hidden},
    {"RedownloadFromZero", &DepotConfig::RedownloadFromZero},
};

bool AppendToVector(void* context, const char* bytes, size_t size)
{
    hlx::vector<char>& text = *static_cast<hlx::vector<char>*>(context);
    if (text.capacity() < text.size() + size + 1)
        text.reserve(2 * (text.size() + size + 1));
    for (size_t i = 0; i < size; ++i)
        text.push_back(bytes[i]);
    return true;
}

} // namespace

void DepotConfig::SetValue(const char* key, const char* text)
{
    if (!key || !text)
        return;
    for (const TextKey& k : kTextKeys) {
        if (strcmp(key, k.key) == 0) {
            this->*k.field = text;
            return;
        }
    }
    for (const FlagKey& k : kFlagKeys) {
        if (strcmp(key, k.key) == 0) {
            this->*k.field = atoi(text) != 0;
            return;
        }
    }
}

void DepotConfig::ApplyTo(PatchingDirector& director) const
{
    director.SetRemoteUrl(OrEmpty(RemoteUrl.c_str()));
    director.SetApplyDir(OrEmpty(ApplyDir.c_str()));
    director.SetLocalDir(OrEmpty(LocalDir.c_str()));
    director.SetDownloadDir(OrEmpty(DownloadDir.c_str()));
    director.SetOldDir(OrEmpty(OldDir.c_str()));
    director.SetExecutable(OrEmpty(Executable.c_str()));
    director.SetStepEnabled(PatchingDirector::STEP_REMOVE_OLD_DIR, !Renewer);
    if (!VersionsName.empty())
        director.SetVersionsName(VersionsName.c_str());
    if (!ManifestName.empty())
        director.SetManifestName(ManifestName.c_str());
}

bool DepotList::LoadDocument(const TiXmlDocument& document)
{
    TiXmlHandle root(const_cast<TiXmlDocument*>(&document));
    const TiXmlElement* depots = root.FirstChildElement("Config").FirstChildElement("Depots").ToElement();
    if (!depots)
        return false;
    for (const TiXmlElement* depot = depots->FirstChildElement(); depot; depot = depot->NextSiblingElement()) {
        const char* name = depot->Attribute("Name");
        if (!name)
            continue;
        DepotConfig& config = emplace_back();
        config.Name = name;
        for (const TiXmlElement* key = depot->FirstChildElement(); key; key = key->NextSiblingElement()) {
            const char* tag = key->Value();
            const char* text = key->GetText();
            if (tag && *tag && text)
                config.SetValue(tag, text);
        }
    }
    return true;
}

bool DepotList::LoadString(const char* xml)
{
    if (!xml)
        return false;
    TiXmlDocument document;
    if (!ParseXmlText(document, xml, TIXML_ENCODING_UNKNOWN))
        return false;
    return LoadDocument(document);
}

bool DepotList::LoadFile(const char* path)
{
    FileHandle file(path ? fs::OpenFile(path, "rb") : nullptr);
    if (!file)
        return false;
    hlx::vector<char> text;
    if (ReadWholeFile(file.Get(), kWholeFileNoLimit, 0, AppendToVector, &text) != 0)
        return false;
    text.push_back('\0');
    return LoadString(text.begin());
}

} // namespace HLX
