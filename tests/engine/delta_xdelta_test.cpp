// Building delta lists with the xdelta3 program and reading its instruction listing.
#include "deltainstruction.h"
#include "support/tempdir.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using HLX::DeltaInstruction;
using HLX::DeltaInstructionList;

// Shorthand for the instruction kinds in the expected lists below, where each entry is written as
// kind, target offset, length and, for copies only, source offset.
const int A = DeltaInstruction::ADD;
const int C = DeltaInstruction::COPY;

// Renders a list as "KIND(target,length,source) " per instruction, trailing space included, so
// EXPECT_EQ compares and prints two lists as readable strings without needing an equality operator
// on instructions.
std::string Describe(const DeltaInstructionList& list)
{
    std::string text;
    for (const DeltaInstruction& i : list)
        text += std::string(i.GetKindName()) + "(" + std::to_string(i.m_targetOffset) + "," +
                std::to_string(i.m_length) + "," + std::to_string(i.m_sourceOffset) + ") ";
    return text;
}

// Puts the expected instructions through Append and the same printer as a parsed list, so both
// sides of each comparison are built the same way.
std::string Describe(const std::vector<DeltaInstruction>& items)
{
    DeltaInstructionList list;
    for (const DeltaInstruction& i : items)
        list.Append(i);
    return Describe(list);
}

// Feeds a listing held in memory to ParseXdeltaOutput, which reads from a FILE*; fmemopen takes a
// non-const buffer, hence the const_cast, but the stream is opened read-only.
DeltaInstructionList Parse(const std::string& text)
{
    DeltaInstructionList list;
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; a failed parse still returns whatever the list holds.
    EXPECT_TRUE(list.ParseXdeltaOutput(in));
    fclose(in);
    return list;
}

TEST(XdeltaListing, Table)
{
    const std::string heading = "VCDIFF version:               0\n"
                                "XDELTA filename (output):     new\n"
                                "  Offset Code Type1 Size1  @Addr1 + Type2 Size2 @Addr2\n";
    // Each case pairs a listing with the list it must give. For example, "ADD 3 CPY_0 4 S@17" at
    // offset 0 gives ADD(0,3) then COPY(3,4,17), the second placed at 0+3. "000010" and "S@010"
    // read as 10, not 8. A CPY_1 from the target and a RUN both become ADDs. Some listings have no
    // heading, so the parser must not rely on one.
    struct Case {
        const char* what;
        std::string listing;
        std::vector<DeltaInstruction> expected;
    } cases[] = {
        {"copy from the source", heading + "  000000 019  CPY_0 100000 S@0     \n", {{C, 0, 100000, 0}}},
        {"zero-padded offsets are decimal", heading + "  000010 019  CPY_0 8 S@010\n", {{C, 10, 8, 10}}},
        {"copy from the target is added data", "  000100 035  CPY_1 20 T@40\n", {{A, 100, 20}}},
        {"add and run", "  000000 001  ADD 550\n  000550 000  RUN     1000        \n", {{A, 0, 550}, {A, 550, 1000}}},
        {"two instructions on one line", "  000000 163  ADD 3 CPY_0 4 S@17\n", {{A, 0, 3}, {C, 3, 4, 17}}},
        {"an unknown group ends the line", "  000000 001  ADD 3 ??? 9 ADD 4\n", {{A, 0, 3}}},
        {"short and non-numeric lines are skipped",
         "\n  12 3 ADD\n  abc 001 ADD 5\n  000000 001 ADD x\n  000000 001 ADD 2\n",
         {{A, 0, 2}}},
        {"large offsets across windows", "  8388608 019  CPY_0 611392 S@8388608\n", {{C, 8388608, 611392, 8388608}}},
    };
    // The case's description is attached to any failure, so a mismatch names the row.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.expected), Describe(Parse(c.listing))) << c.what;
}

// gtest builds a fresh fixture for every test, so each test gets its own dir.
class XdeltaRun : public ::testing::Test {
protected:
    // Rebuilds the new file from the old one and the list, added data from the new file.
    std::string Rebuild(const DeltaInstructionList& list, const std::string& oldPath, const std::string& newPath)
    {
        // The added ranges are read back from the new file, so a rebuild checks only that copies
        // and adds land at the right offsets.
        HLX::FileDataSource source(newPath.c_str());
        std::string out = dir / "rebuilt";
        EXPECT_TRUE(list.Apply(oldPath.c_str(), &source, out.c_str(), nullptr));
        return zarntest::ReadFile(out);
    }

    zarntest::TempDir dir;
};

TEST_F(XdeltaRun, DeltaOfChangedFileHoldsCopiesAndAddsAndRebuildsIt)
{
    // newText keeps bytes 0 to 1,000,000 of the 3,145,728, puts 70,000 fresh bytes in place of the
    // next 200,000, then keeps the rest: 3,015,728 bytes, of which 2,945,728 could be copied.
    std::string oldText = zarntest::Noise(3 * 1024 * 1024, 1);
    std::string newText = oldText.substr(0, 1000000) + zarntest::Noise(70000, 2) + oldText.substr(1200000);
    // Names with blanks and quotes reach the program unchanged.
    std::string oldPath = dir / "old \"v1\" file", newPath = dir / "new $v2";
    zarntest::WriteFile(oldPath, oldText);
    zarntest::WriteFile(newPath, newText);

    DeltaInstructionList list;
    ASSERT_TRUE(list.RunXdelta(oldPath.c_str(), newPath.c_str()));
    // Checked against the new file's size both before and after Optimize.
    EXPECT_TRUE(list.CoversFile(newText.size()));
    HLX::DeltaStats stats = list.GetStats();
    // At least the 70,000 fresh bytes must be added; the upper bound leaves slack for the
    // program's choices around the splice.
    EXPECT_GE(stats.addBytes, 70000u);
    EXPECT_LT(stats.addBytes, 200000u);
    EXPECT_GT(stats.copyBytes, 2000000u);
    EXPECT_EQ(newText, Rebuild(list, oldPath, newPath));

    // Optimize may merge or reorder instructions, so the rebuild is repeated on the changed list.
    list.Optimize();
    EXPECT_TRUE(list.CoversFile(newText.size()));
    EXPECT_EQ(newText, Rebuild(list, oldPath, newPath));
}

// Plain files that merely begin like compressed data are diffed as they are, not unpacked.
TEST_F(XdeltaRun, FilesStartingWithCompressedMagicAreDiffedAsData)
{
    // Each prefix is put in front of the same noise, and so appears at the start of both the old
    // and the new file.
    const std::string magics[] = {std::string("\xfd\x37", 2), std::string("\x1f\x8b", 2), "BZh",
                                  std::string("\xfd\x37\x7a\x58\x5a\x00", 6)};
    for (const std::string& magic : magics) {
        std::string oldText = magic + zarntest::Noise(20000, 3);
        // Bytes 12,000 to 12,500 are replaced by 500 new ones, so the first 12,000 bytes can still
        // be copied, hence the 10,000 bound below.
        std::string newText = oldText.substr(0, 12000) + zarntest::Noise(500, 4) + oldText.substr(12500);
        std::string oldPath = dir / "old.dat", newPath = dir / "new.dat";
        zarntest::WriteFile(oldPath, oldText);
        zarntest::WriteFile(newPath, newText);
        DeltaInstructionList list;
        // The first byte of the prefix tells which case failed.
        ASSERT_TRUE(list.RunXdelta(oldPath.c_str(), newPath.c_str())) << (unsigned char)magic[0];
        EXPECT_GT(list.GetStats().copyBytes, 10000u);
        EXPECT_EQ(newText, Rebuild(list, oldPath, newPath));
    }
}

TEST_F(XdeltaRun, StoredNamesWithBackslashesAndEmptyFiles)
{
    zarntest::MakeDirs(dir / "a/b");
    zarntest::WriteFile(dir / "a/b/old", "some old text");
    zarntest::WriteFile(dir / "a/b/new", "");
    // The same folders named with backslash separators; RunXdelta must still find both files.
    std::string base = dir.path() + "\\a\\b\\";
    DeltaInstructionList list;
    // A leftover instruction: an empty new file must leave the list empty, so RunXdelta replaces
    // what the list held rather than appending.
    list.Append(DeltaInstruction(A, 0, 1));
    ASSERT_TRUE(list.RunXdelta((base + "old").c_str(), (base + "new").c_str()));
    EXPECT_TRUE(list.IsEmpty());

    zarntest::WriteFile(dir / "a/b/old", "");
    // "grown from nothing" is 18 bytes and nothing can be copied from an empty file, so the whole
    // of it is one ADD.
    zarntest::WriteFile(dir / "a/b/new", "grown from nothing");
    ASSERT_TRUE(list.RunXdelta((base + "old").c_str(), (base + "new").c_str()));
    EXPECT_EQ(Describe({{A, 0, 18}}), Describe(list));
}

TEST_F(XdeltaRun, ProgramFailureFailsAndLeavesNoList)
{
    zarntest::WriteFile(dir / "new", "new text");
    DeltaInstructionList list;
    list.Append(DeltaInstruction(A, 0, 8));
    // The list held ADD(0,8) before each call; a missing file on either side must both fail and
    // clear it.
    EXPECT_FALSE(list.RunXdelta((dir / "missing").c_str(), (dir / "new").c_str()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.RunXdelta((dir / "new").c_str(), (dir / "missing").c_str()));
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(XdeltaRun, LeavesNoWorkFilesBehind)
{
    zarntest::TempDir tmp;
    // Work files go to a private folder for this run only.
    setenv("TMPDIR", tmp.path().c_str(), 1);
    zarntest::WriteFile(dir / "old", zarntest::Noise(5000, 3));
    zarntest::WriteFile(dir / "new", zarntest::Noise(6000, 3));
    DeltaInstructionList list;
    bool ok = list.RunXdelta((dir / "old").c_str(), (dir / "new").c_str());
    // Reset before any check, so later tests see the usual temporary folder.
    unsetenv("TMPDIR");
    EXPECT_TRUE(ok);
    std::string leftovers;
    // ls -A also lists names starting with a dot, so a hidden leftover still fails the test.
    FILE* ls = popen(("ls -A '" + tmp.path() + "'").c_str(), "r");
    char buffer[256];
    while (fgets(buffer, sizeof(buffer), ls))
        leftovers += buffer;
    pclose(ls);
    EXPECT_EQ("", leftovers);
}

} // namespace
