// The PE resource reader against provider files built by the tests themselves.
#include "platform/peresource.h"
#include "support/casename.h"
#include "support/pebuilder.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace HLX;
using zarntest::PeBuilder;
using zarntest::PeLayout;

namespace {

std::string Read(const std::string& path, const wchar_t* type, const wchar_t* name, PeResourceResult* result,
                 size_t maxSize = 1 << 20)
{
    std::vector<unsigned char> data;
    *result = PeReadResource(path.c_str(), type, name, maxSize, &data);
    return std::string(data.begin(), data.end());
}

struct LookupCase {
    const char* what;
    bool pe32Plus;
    const wchar_t* type;
    const wchar_t* name;
    PeResourceResult result;
    const char* data;
};

class PeLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(PeLookup, FindsOnlyTheAskedResource)
{
    const LookupCase& c = GetParam();
    zarntest::TempDir dir;
    std::string path = dir / "provider.dll";
    zarntest::WriteFile(path, PeBuilder()
                                  .Wide(c.pe32Plus)
                                  .Add("DATA", "__GDF_XML", "<xml/>")
                                  .Add("DATA", "__gdf_thumbnail", "PNG")
                                  .Add("DATA", "EMPTY", "")
                                  .Add("#10", "OTHER", "rcdata")
                                  .Add("#10", "#103", "numbered")
                                  .Add("DATA", "TWOLANG", "first", 0x0409)
                                  .Add("DATA", "TWOLANG", "second", 0x0407)
                                  .Build());
    PeResourceResult result;
    std::string data = Read(path, c.type, c.name, &result);
    EXPECT_EQ(c.result, result) << c.what;
    EXPECT_EQ(std::string(c.data), data) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeLookup,
    ::testing::Values(LookupCase{"present", false, L"DATA", L"__GDF_XML", PERES_OK, "<xml/>"},
                      LookupCase{"present, 64-bit image", true, L"DATA", L"__GDF_XML", PERES_OK, "<xml/>"},
                      LookupCase{"name in other case", false, L"DATA", L"__GDF_THUMBNAIL", PERES_OK, "PNG"},
                      LookupCase{"type in other case", false, L"data", L"__gdf_xml", PERES_OK, "<xml/>"},
                      LookupCase{"missing name", false, L"DATA", L"__GDF_XMLX", PERES_NOT_FOUND, ""},
                      LookupCase{"prefix is not the name", false, L"DATA", L"__GDF", PERES_NOT_FOUND, ""},
                      LookupCase{"empty resource", false, L"DATA", L"EMPTY", PERES_OK, ""},
                      LookupCase{"under another type", false, L"DATA", L"OTHER", PERES_NOT_FOUND, ""},
                      LookupCase{"numbered type", false, L"#10", L"OTHER", PERES_OK, "rcdata"},
                      LookupCase{"numbered name", false, L"#10", L"#103", PERES_OK, "numbered"},
                      LookupCase{"number is not a name", false, L"#10", L"103", PERES_NOT_FOUND, ""},
                      LookupCase{"missing type", false, L"TEXT", L"__GDF_XML", PERES_NOT_FOUND, ""},
                      LookupCase{"first language", false, L"DATA", L"TWOLANG", PERES_OK, "first"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return zarntest::CaseName(info.param.what); });

TEST(PeResource, RefusesAResourceAboveTheLimit)
{
    zarntest::TempDir dir;
    std::string path = dir / "provider.dll";
    zarntest::WriteFile(path, PeBuilder().Add("DATA", "BIG", std::string(100, 'x')).Build());
    PeResourceResult result;
    EXPECT_EQ("", Read(path, L"DATA", L"BIG", &result, 99));
    EXPECT_EQ(PERES_TOO_LARGE, result);
    EXPECT_EQ(std::string(100, 'x'), Read(path, L"DATA", L"BIG", &result, 100));
}

TEST(PeResource, OtherFilesFailCleanly)
{
    zarntest::TempDir dir;
    PeResourceResult result;
    Read(dir / "absent.dll", L"DATA", L"X", &result);
    EXPECT_EQ(PERES_OPEN_FAILED, result);
    Read(dir.path(), L"DATA", L"X", &result);
    EXPECT_EQ(PERES_OPEN_FAILED, result) << "a folder";
    zarntest::WriteFile(dir / "text.dll", "just some text that is not a program");
    Read(dir / "text.dll", L"DATA", L"X", &result);
    EXPECT_EQ(PERES_NOT_PE, result);
    zarntest::WriteFile(dir / "empty.dll", "");
    Read(dir / "empty.dll", L"DATA", L"X", &result);
    EXPECT_EQ(PERES_NOT_PE, result);
    zarntest::WriteFile(dir / "none.dll", PeBuilder().Build());
    Read(dir / "none.dll", L"DATA", L"X", &result);
    EXPECT_EQ(PERES_NOT_FOUND, result) << "an image without resources";
}

// One damage applied to a good file: every offset and size the reader takes is checked.
struct Damage {
    const char* what;
    void (*apply)(std::string& file, const PeLayout& layout);
    PeResourceResult result;
};

class PeDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(PeDamage, FailsWithoutReadingOutside)
{
    const Damage& d = GetParam();
    PeLayout layout;
    std::string file = PeBuilder().Add("DATA", "__GDF_XML", "<GameDefinitionFile/>").Build(&layout);
    d.apply(file, layout);
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "provider.dll", file);
    PeResourceResult result;
    EXPECT_EQ("", Read(dir / "provider.dll", L"DATA", L"__GDF_XML", &result)) << d.what;
    EXPECT_EQ(d.result, result) << d.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PeDamage,
    ::testing::Values(
        Damage{"cut inside the headers", [](std::string& f, const PeLayout& l) { f.resize(l.optionalHeader + 10); },
               PERES_NOT_PE},
        Damage{"cut inside the section table",
               [](std::string& f, const PeLayout& l) { f.resize(l.sectionTable + 20); }, PERES_NOT_PE},
        Damage{"cut inside the directory",
               [](std::string& f, const PeLayout& l) { f.resize(l.resourceSection + 20); }, PERES_BAD_RESOURCES},
        Damage{"cut inside the data",
               [](std::string& f, const PeLayout& l) { f.resize(l.dataOffsets[0] + 5); }, PERES_BAD_RESOURCES},
        Damage{"header offset past the end",
               [](std::string& f, const PeLayout&) { zarntest::PutU32(f, 0x3C, 0xFFFFFFF0u); }, PERES_NOT_PE},
        Damage{"too many sections", [](std::string& f, const PeLayout&) { zarntest::PutU16(f, 0x80 + 6, 4000); },
               PERES_NOT_PE},
        Damage{"resource directory outside every section",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.resourceDirectoryEntry, 0x7FFF0000u); },
               PERES_BAD_RESOURCES},
        Damage{"no resource directory",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.resourceDirectoryEntry, 0); },
               PERES_NO_RESOURCES},
        Damage{"section raw data past the end",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.sectionTable + 20, 0x7FFFFF00u); },
               PERES_BAD_RESOURCES},
        Damage{"entry count beyond the section",
               [](std::string& f, const PeLayout& l) { zarntest::PutU16(f, l.resourceSection + 12, 0xFFFF); },
               PERES_BAD_RESOURCES},
        Damage{"subdirectory offset beyond the section",
               [](std::string& f, const PeLayout& l) {
                   zarntest::PutU32(f, l.resourceSection + 16 + 4, 0x8FFFFFF0u);
               },
               PERES_BAD_RESOURCES},
        Damage{"name string offset beyond the section",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.resourceSection + 16, 0x8FFFFFF0u); },
               PERES_BAD_RESOURCES},
        Damage{"name length beyond the section",
               [](std::string& f, const PeLayout& l) {
                   uint32_t at = static_cast<unsigned char>(f[l.resourceSection + 16]) |
                                 (static_cast<unsigned char>(f[l.resourceSection + 17]) << 8);
                   zarntest::PutU16(f, l.resourceSection + at, 0xFFFF);
               },
               PERES_BAD_RESOURCES},
        Damage{"type entry leading straight to data",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.resourceSection + 16 + 4, 0x10); },
               PERES_BAD_RESOURCES},
        Damage{"data address outside every section",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.dataEntries[0], 0x00500000u); },
               PERES_BAD_RESOURCES},
        Damage{"data size beyond the section",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.dataEntries[0] + 4, 0x100000u); },
               PERES_BAD_RESOURCES},
        Damage{"data running past the section's virtual size into its raw padding",
               [](std::string& f, const PeLayout& l) {
                   size_t inside = l.resourceSectionSize - (l.dataOffsets[0] - l.resourceSection);
                   zarntest::PutU32(f, l.dataEntries[0] + 4, static_cast<uint32_t>(inside + 1));
               },
               PERES_BAD_RESOURCES},
        Damage{"data size wrapping around",
               [](std::string& f, const PeLayout& l) { zarntest::PutU32(f, l.dataEntries[0] + 4, 0xFFFFFFFFu); },
               PERES_TOO_LARGE}),
    [](const ::testing::TestParamInfo<Damage>& info) { return zarntest::CaseName(info.param.what); });

// An independent reader vouches for the builder's files.
TEST(PeBuilder, ObjdumpReadsTheResourceDirectory)
{
    zarntest::TempDir dir;
    std::string path = dir / "provider.dll";
    zarntest::WriteFile(path, PeBuilder().Add("DATA", "__GDF_XML", "<x/>").Add("DATA", "__GDF_THUMBNAIL", "png").Build());
    std::string command = "objdump -p '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    ASSERT_EQ(0, pclose(pipe)) << out;
    EXPECT_NE(std::string::npos, out.find("pei-i386")) << out;
    EXPECT_NE(std::string::npos, out.find("Resource Directory [.rsrc]")) << out;
    EXPECT_NE(std::string::npos, out.find("DATA")) << out;
    EXPECT_NE(std::string::npos, out.find("__GDF_XML")) << out;
    EXPECT_NE(std::string::npos, out.find("__GDF_THUMBNAIL")) << out;
    EXPECT_EQ(std::string::npos, out.find("rror")) << out;
}

} // namespace
