#include "support/pebuilder.h"

#include <map>

namespace zarntest {

namespace {

const uint32_t kSectionRva = 0x1000;
const uint32_t kFileAlignment = 0x200;
const uint32_t kSectionAlignment = 0x1000;
const size_t kPeOffset = 0x80;

struct Id {
    bool named;
    std::string name;
    uint16_t id;
};

Id ParseId(const std::string& text)
{
    if (!text.empty() && text[0] == '#')
        return Id{false, std::string(), static_cast<uint16_t>(std::stoul(text.substr(1)))};
    return Id{true, text, 0};
}

// Named entries first, by name; then numbered ones, ascending.
struct IdLess {
    bool operator()(const Id& a, const Id& b) const
    {
        if (a.named != b.named)
            return a.named;
        return a.named ? a.name < b.name : a.id < b.id;
    }
};

size_t Align(size_t value, size_t to) { return (value + to - 1) / to * to; }

} // namespace

void PutU16(std::string& bytes, size_t offset, uint16_t value)
{
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutU32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Utf16Le(const std::string& utf8, bool bom)
{
    std::string out;
    if (bom)
        out += "\xFF\xFE";
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    while (i < utf8.size()) {
        uint32_t cp = s[i];
        size_t extra = cp < 0x80 ? 0 : cp < 0xE0 ? 1 : cp < 0xF0 ? 2 : 3;
        cp = extra == 0 ? cp : extra == 1 ? cp & 0x1F : extra == 2 ? cp & 0x0F : cp & 0x07;
        for (size_t j = 1; j <= extra && i + j < utf8.size(); j++)
            cp = (cp << 6) | (s[i + j] & 0x3F);
        i += extra + 1;
        auto unit = [&out](uint32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

PeBuilder& PeBuilder::Add(const std::string& type, const std::string& name, const std::string& data,
                          uint16_t language)
{
    m_resources.push_back(Resource{type, name, language, data});
    return *this;
}

PeBuilder& PeBuilder::Wide(bool pe32Plus)
{
    m_pe32Plus = pe32Plus;
    return *this;
}

std::string PeBuilder::Build(PeLayout* layout) const
{
    typedef std::map<Id, std::vector<size_t>, IdLess> Names;
    std::map<Id, Names, IdLess> tree;
    for (size_t i = 0; i < m_resources.size(); i++)
        tree[ParseId(m_resources[i].type)][ParseId(m_resources[i].name)].push_back(i);

    // Offsets inside the resource section: directories, data entries, name strings, data.
    size_t off = 16 + 8 * tree.size();
    std::vector<size_t> typeDirs;
    for (const auto& type : tree) {
        typeDirs.push_back(off);
        off += 16 + 8 * type.second.size();
    }
    std::vector<size_t> nameDirs;
    for (const auto& type : tree) {
        for (const auto& name : type.second) {
            nameDirs.push_back(off);
            off += 16 + 8 * name.second.size();
        }
    }
    std::vector<size_t> entryOffsets(m_resources.size());
    for (const auto& type : tree) {
        for (const auto& name : type.second) {
            for (size_t index : name.second) {
                entryOffsets[index] = off;
                off += 16;
            }
        }
    }
    std::map<std::string, size_t> strings;
    for (const Resource& r : m_resources) {
        for (const std::string* text : {&r.type, &r.name}) {
            Id id = ParseId(*text);
            if (id.named && !strings.count(id.name)) {
                strings[id.name] = off;
                off += 2 + Utf16Le(id.name, false).size();
            }
        }
    }
    // Data in directory order, as linkers place it (objdump stops at the data that ends the section).
    std::vector<size_t> dataOffsets(m_resources.size());
    for (const auto& type : tree) {
        for (const auto& name : type.second) {
            for (size_t index : name.second) {
                off = Align(off, 8);
                dataOffsets[index] = off;
                off += m_resources[index].data.size();
            }
        }
    }
    const size_t sectionSize = off;

    std::string rsrc(sectionSize, '\0');
    auto putId = [&](size_t at, const Id& id) {
        PutU32(rsrc, at, id.named ? 0x80000000u | static_cast<uint32_t>(strings[id.name]) : id.id);
    };
    auto putDirectory = [&](size_t at, size_t named, size_t ids) {
        PutU16(rsrc, at + 12, static_cast<uint16_t>(named));
        PutU16(rsrc, at + 14, static_cast<uint16_t>(ids));
    };
    auto countNamed = [](const auto& map) {
        size_t n = 0;
        for (const auto& e : map)
            n += e.first.named ? 1 : 0;
        return n;
    };
    putDirectory(0, countNamed(tree), tree.size() - countNamed(tree));
    size_t t = 0;
    size_t n = 0;
    for (const auto& type : tree) {
        size_t entry = 16 + 8 * t;
        putId(entry, type.first);
        PutU32(rsrc, entry + 4, 0x80000000u | static_cast<uint32_t>(typeDirs[t]));
        putDirectory(typeDirs[t], countNamed(type.second), type.second.size() - countNamed(type.second));
        size_t k = 0;
        for (const auto& name : type.second) {
            size_t nameEntry = typeDirs[t] + 16 + 8 * k;
            putId(nameEntry, name.first);
            PutU32(rsrc, nameEntry + 4, 0x80000000u | static_cast<uint32_t>(nameDirs[n]));
            putDirectory(nameDirs[n], 0, name.second.size());
            size_t l = 0;
            for (size_t index : name.second) {
                size_t langEntry = nameDirs[n] + 16 + 8 * l;
                PutU32(rsrc, langEntry, m_resources[index].language);
                PutU32(rsrc, langEntry + 4, static_cast<uint32_t>(entryOffsets[index]));
                l++;
            }
            k++;
            n++;
        }
        t++;
    }
    for (size_t i = 0; i < m_resources.size(); i++) {
        PutU32(rsrc, entryOffsets[i], kSectionRva + static_cast<uint32_t>(dataOffsets[i]));
        PutU32(rsrc, entryOffsets[i] + 4, static_cast<uint32_t>(m_resources[i].data.size()));
        rsrc.replace(dataOffsets[i], m_resources[i].data.size(), m_resources[i].data);
    }
    for (const auto& s : strings) {
        std::string units = Utf16Le(s.first, false);
        PutU16(rsrc, s.second, static_cast<uint16_t>(units.size() / 2));
        rsrc.replace(s.second + 2, units.size(), units);
    }

    // Headers: DOS header, PE signature, file header, optional header, one section header.
    const size_t optionalSize = m_pe32Plus ? 240 : 224;
    const size_t rawSize = Align(sectionSize, kFileAlignment);
    std::string file(kFileAlignment + rawSize, '\0');
    file[0] = 'M';
    file[1] = 'Z';
    PutU32(file, 0x3C, kPeOffset);
    file.replace(kPeOffset, 4, std::string("PE\0\0", 4));
    const size_t coff = kPeOffset + 4;
    PutU16(file, coff, m_pe32Plus ? 0x8664 : 0x014C);
    PutU16(file, coff + 2, 1);
    PutU16(file, coff + 16, static_cast<uint16_t>(optionalSize));
    PutU16(file, coff + 18, m_pe32Plus ? 0x2022 : 0x2102);
    const size_t opt = coff + 20;
    PutU16(file, opt, m_pe32Plus ? 0x20B : 0x10B);
    file[opt + 2] = 14;
    PutU32(file, opt + 8, static_cast<uint32_t>(rawSize));
    PutU32(file, opt + 20, kSectionRva);
    if (m_pe32Plus) {
        PutU32(file, opt + 24, 0x80000000u);
        PutU32(file, opt + 28, 0x1);
    } else {
        PutU32(file, opt + 24, kSectionRva);
        PutU32(file, opt + 28, 0x10000000u);
    }
    PutU32(file, opt + 32, kSectionAlignment);
    PutU32(file, opt + 36, kFileAlignment);
    PutU16(file, opt + 40, 6);
    PutU16(file, opt + 48, 6);
    PutU32(file, opt + 56, static_cast<uint32_t>(kSectionRva + Align(sectionSize, kSectionAlignment)));
    PutU32(file, opt + 60, kFileAlignment);
    PutU16(file, opt + 68, 2);
    const size_t countAt = m_pe32Plus ? 108 : 92;
    const size_t dirs = opt + (m_pe32Plus ? 112 : 96);
    if (m_pe32Plus) {
        PutU32(file, opt + 72, 0x100000);
        PutU32(file, opt + 80, 0x1000);
        PutU32(file, opt + 88, 0x100000);
        PutU32(file, opt + 96, 0x1000);
    } else {
        PutU32(file, opt + 72, 0x100000);
        PutU32(file, opt + 76, 0x1000);
        PutU32(file, opt + 80, 0x100000);
        PutU32(file, opt + 84, 0x1000);
    }
    PutU32(file, opt + countAt, 16);
    PutU32(file, dirs + 2 * 8, kSectionRva);
    PutU32(file, dirs + 2 * 8 + 4, static_cast<uint32_t>(sectionSize));
    const size_t section = opt + optionalSize;
    file.replace(section, 5, ".rsrc");
    PutU32(file, section + 8, static_cast<uint32_t>(sectionSize));
    PutU32(file, section + 12, kSectionRva);
    PutU32(file, section + 16, static_cast<uint32_t>(rawSize));
    PutU32(file, section + 20, kFileAlignment);
    PutU32(file, section + 36, 0x40000040u);
    file.replace(kFileAlignment, rsrc.size(), rsrc);

    if (layout) {
        layout->optionalHeader = opt;
        layout->resourceDirectoryEntry = dirs + 2 * 8;
        layout->sectionTable = section;
        layout->resourceSection = kFileAlignment;
        layout->resourceSectionSize = sectionSize;
        layout->resourceRva = kSectionRva;
        layout->dataEntries.clear();
        layout->dataOffsets.clear();
        for (size_t i = 0; i < m_resources.size(); i++) {
            layout->dataEntries.push_back(kFileAlignment + entryOffsets[i]);
            layout->dataOffsets.push_back(kFileAlignment + dataOffsets[i]);
        }
    }
    return file;
}

} // namespace zarntest
