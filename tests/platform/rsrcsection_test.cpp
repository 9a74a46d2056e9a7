/*
 * Tests reading one named section out of an ELF file. MakeElf wraps given bytes into a
 * little-endian ELF64 object with objcopy, and each test reads it back through ReadElfSection with
 * a size limit. The tests cover an exact read, the result codes for a wrong name, a limit too
 * small, a file that can't be opened and one that isn't ELF, and a set of hand-damaged headers.
 * Every failing case checks that the output string keeps the value it had before the call.
 */
#include "platform/rsrcsection.h"
#include "renewer/stubprogram.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using HLX::ReadElfSection;
using HLX::SectionResult;
using zarntest::ReadFile;
using zarntest::TempDir;
using zarntest::WriteFile;

// An ELF object whose ".rsrc.103" section holds bytes, made by objcopy as the build makes the program's.
std::string MakeElf(const TempDir& dir, const std::string& bytes)
{
    std::string data = dir / "data.bin";
    std::string elf = dir / "rsrc.o";
    WriteFile(data, bytes);
    // objcopy with "-I binary" wraps the raw file as a .data section, which is then renamed
    // ".rsrc.103".
    renewertest::RunResult run = renewertest::RunProgram(
        {"/usr/bin/objcopy", "-I", "binary", "-O", "elf64-little", "--rename-section", ".data=.rsrc.103", data, elf},
        {}, "", 30000);
    // On failure the path is still returned, and the later reads then fail on it.
    EXPECT_TRUE(run.ended && run.status == 0) << "objcopy failed";
    return elf;
}

TEST(ElfSection, ReadsSectionBytesExactly)
{
    TempDir dir;
    // No terminator, and a NUL inside: the section is taken as bytes of exactly its size.
    std::string url("http://dl.example.test/patcher/public/beta/zarn-beta.exe\0x", 58);
    std::string elf = MakeElf(dir, url);
    // "old" must be replaced entirely, not appended to.
    std::string bytes = "old";
    ASSERT_EQ(ReadElfSection(elf.c_str(), ".rsrc.103", 4096, bytes), SectionResult::Ok);
    EXPECT_EQ(bytes, url);
}

TEST(ElfSection, MissingOrOversizedSectionLeavesBytes)
{
    TempDir dir;
    std::string elf = MakeElf(dir, "http://h/zarn.exe");
    std::string bytes = "kept";
    EXPECT_EQ(ReadElfSection(elf.c_str(), ".rsrc.104", 4096, bytes), SectionResult::NotFound);
    // ".rsrc.10" is a prefix of the real name; names must match in full.
    EXPECT_EQ(ReadElfSection(elf.c_str(), ".rsrc.10", 4096, bytes), SectionResult::NotFound);
    // The section holds 17 bytes, more than the limit of 5.
    EXPECT_EQ(ReadElfSection(elf.c_str(), ".rsrc.103", 5, bytes), SectionResult::TooLarge);
    EXPECT_EQ(ReadElfSection((dir / "missing").c_str(), ".rsrc.103", 4096, bytes), SectionResult::CannotOpen);
    WriteFile(dir / "text", "#!/bin/sh\necho not an executable file format at all\n");
    EXPECT_EQ(ReadElfSection((dir / "text").c_str(), ".rsrc.103", 4096, bytes), SectionResult::NotElf);
    EXPECT_EQ(bytes, "kept");
}

// Headers that point outside the file are refused, never followed.
TEST(ElfSection, DamagedHeadersAreRefused)
{
    TempDir dir;
    std::string good = ReadFile(MakeElf(dir, "http://h/zarn.exe"));
    ASSERT_GT(good.size(), 64u);
    uint64_t shoff;
    // In an ELF64 header, e_shoff (section table offset) is the 8 bytes at 40 and e_shnum (section
    // count) the 2 bytes at 60.
    std::memcpy(&shoff, &good[40], 8);
    uint16_t shnum;
    std::memcpy(&shnum, &good[60], 2);

    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::vector<Damage> cases;
    // The file ends 10 bytes into the section header table.
    cases.push_back({"cut before the section table", good.substr(0, (size_t)shoff + 10)});
    cases.push_back({"cut inside the header", good.substr(0, 40)});
    std::string far = good;
    // An offset this close to the top of 64 bits wraps around when a size is added, so a bounds
    // check must not rely on that sum.
    uint64_t huge = ~0ull - 8;
    std::memcpy(&far[40], &huge, 8);
    cases.push_back({"table offset past the end", far});
    std::string badIndex = good;
    // e_shstrndx (bytes 62 and 63) becomes 0xffff, beyond any section.
    badIndex[62] = (char)0xff;
    badIndex[63] = (char)0xff;
    cases.push_back({"name table index out of range", badIndex});
    // Every section claims a size beyond the file.
    std::string bigSections = good;
    for (uint16_t i = 0; i < shnum; ++i) {
        uint64_t size = ~0ull / 2;
        // Each ELF64 section header is 64 bytes, and sh_size is the 8 bytes at 32 within it.
        std::memcpy(&bigSections[(size_t)shoff + (size_t)i * 64 + 32], &size, 8);
    }
    cases.push_back({"section sizes past the end", bigSections});
    std::string bigEndian = good;
    // e_ident[5] is the data encoding; 2 means big-endian, which the reader refuses.
    bigEndian[5] = 2;
    cases.push_back({"big-endian", bigEndian});

    for (const Damage& d : cases) {
        std::string path = dir / "damaged";
        WriteFile(path, d.bytes);
        std::string bytes;
        // With a 1 MiB limit, the oversized sections must still count as damage (NotElf) rather
        // than TooLarge, and the output stays empty.
        EXPECT_EQ(ReadElfSection(path.c_str(), ".rsrc.103", 1 << 20, bytes), SectionResult::NotElf) << d.what;
        EXPECT_EQ(bytes, "") << d.what;
    }
}

} // namespace
