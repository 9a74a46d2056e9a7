// Bundles: writing parts from a source tree, loading their headers, reading ranges back, and
// refusing malformed parts.
#include "bundle.h"
#include "support/patchfixture.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using HLX::Bundle;
using HLX::DeltaInstruction;
using HLX::DeltaInstructionList;
using zarntest::MakeList;

const int A = DeltaInstruction::ADD;
const int C = DeltaInstruction::COPY;

// A part file written byte by byte.
struct PartBytes {
    std::string bytes;
    PartBytes& U64(uint64_t v)
    {
        for (int i = 0; i < 8; i++)
            bytes.push_back((char)(v >> (8 * i)));
        return *this;
    }
    PartBytes& U32(uint32_t v)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back((char)(v >> (8 * i)));
        return *this;
    }
    PartBytes& Entry(const std::string& name, uint64_t slices)
    {
        U64(slices).U32((uint32_t)name.size());
        bytes += name;
        return *this;
    }
    PartBytes& Slice(uint64_t fileOffset, uint64_t length, uint64_t dataOffset)
    {
        return U64(fileOffset).U64(length).U64(dataOffset);
    }
    PartBytes& End() { return U64(0x7FFFFFFF); }
    PartBytes& Data(const std::string& data)
    {
        bytes += data;
        return *this;
    }
};

// Reads a range through the bundle into a string; empty optional-like pair on failure.
bool ReadBack(Bundle& bundle, const char* name, uint64_t offset, uint64_t length, std::string* out)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    bool ok = bundle.ReadRange(name, offset, length, f, nullptr);
    fclose(f);
    *out = std::string(buffer, size);
    free(buffer);
    bundle.CloseAll();
    return ok;
}

std::string DumpText(const Bundle& bundle)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    EXPECT_TRUE(bundle.Dump(f));
    fclose(f);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = dir / "src";
        parts = dir / "parts";
        zarntest::MakeDirs(source + "/sub");
        zarntest::MakeDirs(parts);
        fileA = zarntest::Noise(100, 'a');
        fileB = zarntest::Noise(50, 'B');
        zarntest::WriteFile(source + "/a", fileA);
        zarntest::WriteFile(source + "/sub/b", fileB);
    }

    zarntest::TempDir dir;
    std::string source, parts, fileA, fileB;
};

TEST_F(BundleTest, SavedPartsReadBackByRange)
{
    Bundle writer;
    writer.SetName("bun");
    writer.SetBundleDirectory(parts.c_str());
    writer.SetSourceDirectory(source.c_str());
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 0, 10}, {C, 10, 20, 0}, {A, 30, 70}})));
    ASSERT_TRUE(writer.AddFileData("sub\\b", MakeList({{A, 0, 50}})));
    ASSERT_TRUE(writer.SaveNewParts());
    ASSERT_EQ(1u, writer.GetPartCount());
    EXPECT_EQ(std::string("Bundle bun.0\nfile 'a'\n\trange 0-10\n\trange 30-100\nfile 'sub\\b'\n\trange 0-50\n"),
              DumpText(writer));
    // Header: two entries (8 + 4 + name + 24 per slice) and the end value.
    uint64_t headerSize = (8 + 4 + 1 + 2 * 24) + (8 + 4 + 5 + 24) + 8;
    EXPECT_EQ(headerSize, writer.GetParts().front().GetHeaderSize());
    EXPECT_EQ(headerSize + 130, zarntest::ReadFile(parts + "/bun.0").size());

    Bundle reader;
    reader.SetBundleDirectory(parts.c_str());
    ASSERT_TRUE(reader.LoadPart("bun.0"));
    std::string got;
    EXPECT_TRUE(ReadBack(reader, "a", 0, 10, &got));
    EXPECT_EQ(fileA.substr(0, 10), got);
    EXPECT_TRUE(ReadBack(reader, "a", 45, 55, &got));
    EXPECT_EQ(fileA.substr(45), got);
    EXPECT_TRUE(ReadBack(reader, "sub\\b", 0, 50, &got));
    EXPECT_EQ(fileB, got);

    EXPECT_FALSE(ReadBack(reader, "a", 10, 5, &got)) << "copied bytes are not in the bundle";
    EXPECT_FALSE(ReadBack(reader, "a", 5, 10, &got)) << "a range running past a slice into a gap";
    EXPECT_FALSE(ReadBack(reader, "a", 90, 20, &got)) << "past the end of the file";
    EXPECT_FALSE(ReadBack(reader, "nothing", 0, 1, &got));
}

TEST_F(BundleTest, RangeOverSlicesInTwoPartsIsAssembledInOrder)
{
    Bundle writer;
    writer.SetName("two");
    writer.SetBundleDirectory(parts.c_str());
    writer.SetSourceDirectory(source.c_str());
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 0, 20}, {A, 20, 10}})));
    writer.NewPart();
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 0, 60}})));
    ASSERT_TRUE(writer.SaveNewParts());
    ASSERT_EQ(2u, writer.GetPartCount());

    Bundle reader;
    reader.SetBundleDirectory(parts.c_str());
    ASSERT_TRUE(reader.LoadPart("two.0"));
    ASSERT_TRUE(reader.LoadPart("two.1"));
    std::string got;
    EXPECT_TRUE(ReadBack(reader, "a", 5, 50, &got));
    EXPECT_EQ(fileA.substr(5, 50), got);

    // The copy reads the same, on its own handles.
    Bundle* original = new Bundle(reader);
    Bundle copy(*original);
    delete original;
    EXPECT_TRUE(ReadBack(copy, "a", 0, 60, &got));
    EXPECT_EQ(fileA.substr(0, 60), got);
}

TEST_F(BundleTest, RangesAreStoredOnce)
{
    Bundle writer;
    writer.SetName("dedup");
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 10, 10}, {A, 40, 10}})));
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 10, 10}})));       // same range again
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 0, 60}})));        // overlaps both
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 15, 30}})));       // already covered
    EXPECT_EQ(std::string("Bundle dedup.0\nfile 'a'\n\trange 10-20\n\trange 40-50\n"
                          "\trange 0-10\n\trange 20-40\n\trange 50-60\n"),
              DumpText(writer));
    EXPECT_EQ(60u, writer.GetParts().front().m_dataSize);
}

TEST_F(BundleTest, NumberingContinuesAndOnlyNewPartsAreSaved)
{
    Bundle writer;
    writer.SetName("num");
    writer.SetName("num"); // the same name starts nothing new
    writer.SetBundleDirectory(parts.c_str());
    writer.SetSourceDirectory(source.c_str());
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 0, 5}})));
    ASSERT_TRUE(writer.SaveNewParts());
    ASSERT_EQ(0, remove((parts + "/num.0").c_str()));
    writer.NewPart();
    ASSERT_TRUE(writer.AddFileData("a", MakeList({{A, 5, 5}})));
    ASSERT_TRUE(writer.SaveNewParts());
    struct stat st;
    EXPECT_NE(0, stat((parts + "/num.0").c_str(), &st)) << "part 0 was written again";
    EXPECT_EQ(0, stat((parts + "/num.1").c_str(), &st));
    writer.SetName("other");
    EXPECT_EQ("other.0", std::string(writer.GetParts().back().m_name.c_str()));
}

TEST_F(BundleTest, EmptyPartIsTheEndValueAlone)
{
    Bundle writer;
    writer.SetName("empty");
    writer.SetBundleDirectory(parts.c_str());
    ASSERT_TRUE(writer.SaveNewParts());
    EXPECT_EQ(PartBytes().End().bytes, zarntest::ReadFile(parts + "/empty.0"));

    Bundle reader;
    reader.SetBundleDirectory(parts.c_str());
    ASSERT_TRUE(reader.LoadPart("empty.0"));
    EXPECT_EQ(8u, reader.GetParts().front().GetHeaderSize());
}

TEST_F(BundleTest, FailedSaveLeavesNoPartFile)
{
    Bundle writer;
    writer.SetName("broken");
    writer.SetBundleDirectory(parts.c_str());
    writer.SetSourceDirectory(source.c_str());
    ASSERT_TRUE(writer.AddFileData("missing", MakeList({{A, 0, 5}})));
    EXPECT_FALSE(writer.SaveNewParts());
    struct stat st;
    EXPECT_NE(0, stat((parts + "/broken.0").c_str(), &st));

    Bundle shortSource;
    shortSource.SetName("short");
    shortSource.SetBundleDirectory(parts.c_str());
    shortSource.SetSourceDirectory(source.c_str());
    ASSERT_TRUE(shortSource.AddFileData("a", MakeList({{A, 90, 20}}))); // the file has 100 bytes
    EXPECT_FALSE(shortSource.SaveNewParts());
    EXPECT_NE(0, stat((parts + "/short.0").c_str(), &st));

    EXPECT_FALSE(writer.AddFileData("..\\escape", MakeList({{A, 0, 5}})));
}

TEST_F(BundleTest, ZeroLengthReadThroughDataSourceOpensNothing)
{
    Bundle bundle;
    bundle.SetBundleDirectory((dir / "nowhere").c_str());
    {
        HLX::PatchDataSource source(&bundle, "a");
        EXPECT_TRUE(source.ReadRange(0, 0, stdout, nullptr));
        EXPECT_FALSE(source.ReadRange(0, 1, stdout, nullptr));
    }
}

TEST_F(BundleTest, MalformedPartsFailAndLeaveNoTrace)
{
    zarntest::WriteFile(parts + "/good.0", PartBytes().Entry("a", 1).Slice(0, 4, 0).End().Data("GOOD").bytes);
    const std::string good = PartBytes().Entry("x", 1).Slice(0, 4, 0).End().Data("DATA").bytes;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"zero-byte part", ""},
        {"no end value", PartBytes().Entry("x", 1).Slice(0, 4, 0).Data("DATA").bytes},
        {"ends inside the end value", good.substr(0, good.size() - 4 - 3)},
        {"ends inside a name", PartBytes().U64(1).U32(10).Data("ab").bytes},
        {"ends inside a slice", PartBytes().Entry("x", 1).U64(0).bytes},
        {"huge name length", PartBytes().U64(1).U32(0xFFFFFFF0u).Data("x").bytes},
        {"name length past the part", PartBytes().U64(0).U32(200).Data(std::string(100, 'n')).End().bytes},
        {"empty name", PartBytes().Entry("", 0).End().bytes},
        {"huge slice count", PartBytes().Entry("x", 0x7FFFFFFEull).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"slice count with high bits", PartBytes().Entry("x", 0x100000001ull).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"parent folder name", PartBytes().Entry("..\\x", 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"inner parent folder name", PartBytes().Entry("a\\..\\..\\x", 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"absolute name", PartBytes().Entry("/etc/x", 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"drive letter", PartBytes().Entry("C:\\x", 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"empty component", PartBytes().Entry("a\\\\x", 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"name with a NUL", PartBytes().Entry(std::string("a\0b", 3), 1).Slice(0, 4, 0).End().Data("DATA").bytes},
        {"data past the part", PartBytes().Entry("x", 1).Slice(0, 4, 1).End().Data("DATA").bytes},
        {"zero-length slice", PartBytes().Entry("x", 1).Slice(0, 0, 0).End().Data("DATA").bytes},
        {"range wraps", PartBytes().Entry("x", 1).Slice(~0ull - 1, 4, 0).End().Data("DATA").bytes},
    };

    for (const Case& c : cases) {
        zarntest::WriteFile(parts + "/bad.0", c.bytes);
        Bundle bundle;
        bundle.SetBundleDirectory(parts.c_str());
        ASSERT_TRUE(bundle.LoadPart("good.0"));
        EXPECT_FALSE(bundle.LoadPart("bad.0")) << c.what;
        EXPECT_EQ(1u, bundle.GetPartCount()) << c.what;
        std::string got;
        EXPECT_FALSE(ReadBack(bundle, "x", 0, 1, &got)) << c.what;
        EXPECT_TRUE(ReadBack(bundle, "a", 0, 4, &got)) << c.what;
        EXPECT_EQ("GOOD", got) << c.what;
    }

    // The well-formed part of the same shape loads.
    zarntest::WriteFile(parts + "/bad.0", good);
    Bundle bundle;
    bundle.SetBundleDirectory(parts.c_str());
    EXPECT_TRUE(bundle.LoadPart("bad.0"));

    EXPECT_FALSE(bundle.LoadPart("missing.0"));
    EXPECT_FALSE(bundle.LoadPart("..\\parts\\good.0")) << "part names are plain names";
}

} // namespace
