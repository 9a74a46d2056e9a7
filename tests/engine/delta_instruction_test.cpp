// Delta instruction lists: text form, rebuilding a file, optimising and composing.
#include "deltainstruction.h"
#include "produce/patchinfo_build.h"
#include "support/patchfixture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using HLX::DeltaInstruction;
using HLX::DeltaInstructionList;
using zarntest::MakeList;

const int A = DeltaInstruction::ADD;
const int C = DeltaInstruction::COPY;

std::vector<DeltaInstruction> Items(const DeltaInstructionList& list)
{
    std::vector<DeltaInstruction> items;
    for (const DeltaInstruction& i : list)
        items.push_back(i);
    return items;
}

std::string Describe(const std::vector<DeltaInstruction>& items)
{
    std::string text;
    for (const DeltaInstruction& i : items)
        text += std::string(i.GetKindName()) + "(" + std::to_string(i.m_targetOffset) + "," +
                std::to_string(i.m_length) + "," + std::to_string(i.m_sourceOffset) + ") ";
    return text;
}

std::string WriteToText(const DeltaInstructionList& list)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    HLX::WriteDeltaInstructions(list, out);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// Reads a list from text and returns what is left of the stream after it.
std::string ReadFromText(const std::string& text, DeltaInstructionList* list)
{
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    EXPECT_TRUE(list->Read(in));
    std::string rest;
    int c;
    while ((c = fgetc(in)) != EOF)
        rest.push_back((char)c);
    fclose(in);
    return rest;
}

TEST(DeltaText, WrittenListReadsBackEqual)
{
    DeltaInstructionList list = MakeList({{A, 0, 5}, {C, 5, 7, 123456789012345ull}, {A, 12, 0}});
    std::string text = WriteToText(list);
    EXPECT_EQ("a0,5\nc5,7,123456789012345\na12,0\nf\n", text);

    DeltaInstructionList back;
    EXPECT_EQ("next line\n", ReadFromText(text + "next line\n", &back));
    EXPECT_EQ(list, back);
}

TEST(DeltaText, LinesThatDoNotParseAreSkipped)
{
    std::string longLine = "a1," + std::string(2000, '7') + "\n";
    DeltaInstructionList list;
    ReadFromText("a0,10,3\n"                // an ADD with three numbers is not an instruction
                 "c0,4\n"                   // a COPY needs three
                 "x1,2\n"
                 "a99999999999999999999,1\n" // overflows
                 + longLine +               // rejected whole, not read as pieces
                 "a0,010\n"                 // zero-padded numbers stay decimal
                 "c10,2,0\r\n",
                 &list);
    EXPECT_EQ(Describe({{A, 0, 10}, {C, 10, 2, 0}}), Describe(Items(list)));
}

TEST(DeltaText, ReadingEndsAtEndOfFileWithoutEndLine)
{
    DeltaInstructionList list;
    EXPECT_EQ("", ReadFromText("a0,3\nc3,4,1", &list));
    EXPECT_EQ(Describe({{A, 0, 3}, {C, 3, 4, 1}}), Describe(Items(list)));
}

TEST(DeltaCoverage, OnlyAnExactSequenceCoversTheFile)
{
    struct Case {
        const char* what;
        std::vector<DeltaInstruction> items;
        uint64_t size;
        bool covers;
    } cases[] = {
        {"exact", {{A, 0, 4}, {C, 4, 6, 0}}, 10, true},
        {"empty file, no instruction", {}, 0, true},
        {"empty list for a non-empty file", {}, 3, false},
        {"gap", {{A, 0, 4}, {C, 5, 5, 0}}, 10, false},
        {"overlap", {{A, 0, 4}, {C, 3, 7, 0}}, 10, false},
        {"short", {{A, 0, 4}}, 10, false},
        {"past the end", {{A, 0, 11}}, 10, false},
        {"not from zero", {{A, 1, 9}}, 10, false},
        {"huge length wraps", {{A, 0, 5}, {A, 5, ~0ull - 2}}, 10, false},
        {"source range wraps", {{C, 0, 10, ~0ull - 3}}, 10, false},
        {"unknown kind", {{7, 0, 10}}, 10, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.covers, MakeList(c.items).CoversFile(c.size)) << c.what;
}

class DeltaApply : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = dir / "old";
        added = dir / "new";
        out = dir / "out";
        zarntest::WriteFile(base, "0123456789");
        zarntest::WriteFile(added, "ABCDEFGHIJKLMNOP");
    }
    zarntest::TempDir dir;
    std::string base, added, out;
};

TEST_F(DeltaApply, CopiesAndAddsWriteTheFileInOrder)
{
    DeltaInstructionList list = MakeList({{C, 0, 4, 2}, {A, 4, 3}, {C, 7, 2, 0}, {A, 9, 1}});
    HLX::FileDataSource source(added.c_str());
    ASSERT_TRUE(list.Apply(base.c_str(), &source, out.c_str(), nullptr));
    EXPECT_EQ("2345EFG01J", zarntest::ReadFile(out));
}

TEST_F(DeltaApply, EmptyListWritesAnEmptyFile)
{
    zarntest::WriteFile(out, "stale");
    ASSERT_TRUE(DeltaInstructionList().Apply(nullptr, nullptr, out.c_str(), nullptr));
    EXPECT_EQ("", zarntest::ReadFile(out));
}

TEST_F(DeltaApply, FailuresAreReported)
{
    HLX::FileDataSource source(added.c_str());
    HLX::FileDataSource missing((dir / "absent").c_str());
    std::string missingBase = dir / "no-base";
    std::string blocked = dir / "blocked";
    zarntest::MakeDirs(blocked); // a folder where the output file must go

    EXPECT_FALSE(MakeList({{C, 0, 2, 0}}).Apply(nullptr, &source, out.c_str(), nullptr)) << "copy without base";
    EXPECT_FALSE(MakeList({{A, 0, 2}}).Apply(missingBase.c_str(), &source, out.c_str(), nullptr)) << "missing base";
    EXPECT_FALSE(MakeList({{A, 0, 2}}).Apply(nullptr, &missing, out.c_str(), nullptr)) << "missing data file";
    EXPECT_FALSE(MakeList({{A, 0, 2}}).Apply(nullptr, nullptr, out.c_str(), nullptr)) << "no data source";
    EXPECT_FALSE(MakeList({{C, 0, 5, 8}}).Apply(base.c_str(), &source, out.c_str(), nullptr)) << "copy past the end";
    EXPECT_FALSE(MakeList({{A, 0, 2}}).Apply(nullptr, &source, blocked.c_str(), nullptr)) << "output is a folder";
    EXPECT_FALSE(MakeList({{9, 0, 2}}).Apply(base.c_str(), &source, out.c_str(), nullptr)) << "unknown kind";
}

TEST_F(DeltaApply, OutputThatIsTheBaseFileIsRefusedUntouched)
{
    // Writing the output would truncate the very file the copies read from.
    std::string sameThroughOtherName = dir.path() + "/./old";
    EXPECT_FALSE(MakeList({{C, 0, 10, 0}}).Apply(base.c_str(), nullptr, sameThroughOtherName.c_str(), nullptr));
    EXPECT_EQ("0123456789", zarntest::ReadFile(base));
}

class RecordingUpdater : public HLX::DeltaProgressUpdater {
public:
    void UpdateProgress(uint64_t done, uint64_t total, bool* cancel) override
    {
        calls.push_back({done, total});
        if (cancelAt && calls.size() >= cancelAt)
            *cancel = true;
    }
    void Error(const char* text) override { errors.push_back(text); }

    std::vector<std::pair<uint64_t, uint64_t>> calls;
    std::vector<std::string> errors;
    size_t cancelAt = 0;
};

TEST_F(DeltaApply, ProgressRunsOverTheWholeFileAndCancelStops)
{
    DeltaInstructionList list = MakeList({{C, 0, 4, 2}, {A, 4, 3}, {C, 7, 2, 0}});
    HLX::FileDataSource source(added.c_str());
    RecordingUpdater updater;
    ASSERT_TRUE(list.Apply(base.c_str(), &source, out.c_str(), &updater));
    std::vector<std::pair<uint64_t, uint64_t>> expected = {{4, 9}, {7, 9}, {9, 9}};
    EXPECT_EQ(expected, updater.calls);

    RecordingUpdater canceller;
    canceller.cancelAt = 2;
    EXPECT_FALSE(list.Apply(base.c_str(), &source, out.c_str(), &canceller));
    EXPECT_EQ(2u, canceller.calls.size());
}

TEST(DeltaWholeFile, AddCoversTheFile)
{
    zarntest::TempDir dir;
    zarntest::WriteFile(dir / "empty", "");
    zarntest::WriteFile(dir / "five", "12345");
    DeltaInstructionList list = MakeList({{C, 0, 1, 0}});
    ASSERT_TRUE(list.MakeWholeFileAdd((dir / "five").c_str()));
    EXPECT_EQ(Describe({{A, 0, 5}}), Describe(Items(list)));
    ASSERT_TRUE(list.MakeWholeFileAdd((dir / "empty").c_str()));
    EXPECT_EQ(Describe({{A, 0, 0}}), Describe(Items(list)));
    EXPECT_FALSE(list.MakeWholeFileAdd((dir / "absent").c_str()));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.MakeWholeFileAdd(dir.path().c_str()));
}

TEST(DeltaOptimize, Table)
{
    struct Case {
        const char* what;
        std::vector<DeltaInstruction> in;
        std::vector<DeltaInstruction> out;
    } cases[] = {
        {"short leading copy joins the add", {{C, 0, 10, 50}, {A, 10, 10}}, {{A, 0, 20}}},
        {"leading copy run joins the add", {{C, 0, 300, 0}, {C, 300, 300, 900}, {A, 600, 5}}, {{A, 0, 605}}},
        {"add, short copy, add", {{A, 0, 5}, {C, 5, 999, 0}, {A, 1004, 5}}, {{A, 0, 1009}}},
        {"copy of 1000 stays", {{A, 0, 5}, {C, 5, 1000, 0}, {A, 1005, 5}}, {{A, 0, 5}, {C, 5, 1000, 0}, {A, 1005, 5}}},
        {"copy run of 1000 stays, its parts do not join",
         {{A, 0, 5}, {C, 5, 500, 0}, {C, 505, 500, 700}, {A, 1005, 5}},
         {{A, 0, 5}, {C, 5, 500, 0}, {C, 505, 500, 700}, {A, 1005, 5}}},
        {"adds merge", {{A, 0, 1}, {A, 1, 2}, {A, 3, 3}}, {{A, 0, 6}}},
        {"copies contiguous in both files merge", {{C, 0, 5000, 100}, {C, 5000, 5000, 5100}}, {{C, 0, 10000, 100}}},
        {"copies contiguous only in the target stay",
         {{C, 0, 5000, 100}, {C, 5000, 5000, 9000}},
         {{C, 0, 5000, 100}, {C, 5000, 5000, 9000}}},
        {"only short copies: nothing to widen", {{C, 0, 10, 0}, {C, 10, 10, 40}}, {{C, 0, 10, 0}, {C, 10, 10, 40}}},
        {"trailing short copy joins the add", {{C, 0, 2000, 0}, {A, 2000, 5}, {C, 2005, 10, 7}}, {{C, 0, 2000, 0}, {A, 2000, 15}}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        DeltaInstructionList list = MakeList(c.in);
        list.Optimize();
        EXPECT_EQ(Describe(c.out), Describe(Items(list))) << c.what;
    }
}

TEST(DeltaOptimize, KeepsTheRebuiltFileTheSame)
{
    zarntest::TempDir dir;
    std::string oldText = std::string(3000, 'o');
    for (size_t i = 0; i < oldText.size(); i++)
        oldText[i] = (char)('a' + i % 26);
    std::string newText = oldText.substr(100, 20) + "XYZ" + oldText.substr(0, 2000) + "!!" + oldText.substr(5, 900);
    zarntest::WriteFile(dir / "old", oldText);
    zarntest::WriteFile(dir / "new", newText);
    DeltaInstructionList list =
        MakeList({{C, 0, 20, 100}, {A, 20, 3}, {C, 23, 1500, 0}, {C, 1523, 500, 1500}, {A, 2023, 2}, {C, 2025, 900, 5}});
    ASSERT_TRUE(list.CoversFile(newText.size()));
    list.Optimize();
    EXPECT_EQ(3u, list.Count()) << Describe(Items(list));
    ASSERT_TRUE(list.CoversFile(newText.size()));
    HLX::FileDataSource source((dir / "new").c_str());
    ASSERT_TRUE(list.Apply((dir / "old").c_str(), &source, (dir / "out").c_str(), nullptr));
    EXPECT_EQ(newText, zarntest::ReadFile(dir / "out"));
}

TEST(DeltaCompose, Table)
{
    struct Case {
        const char* what;
        std::vector<DeltaInstruction> first, second, out;
    } cases[] = {
        {"first all added: copies become adds at the same targets",
         {{A, 0, 10}, {A, 10, 10}},
         {{C, 0, 5, 8}, {A, 5, 3}, {C, 8, 4, 0}},
         {{A, 0, 2}, {A, 2, 3}, {A, 5, 3}, {A, 8, 4}}},
        {"copy through a copy shifts the source",
         {{C, 0, 5, 10}, {A, 5, 5}},
         {{C, 0, 8, 2}},
         {{C, 0, 3, 12}, {A, 3, 5}}},
        {"copy spanning three pieces",
         {{C, 0, 4, 100}, {A, 4, 2}, {C, 6, 4, 200}},
         {{A, 0, 1}, {C, 1, 9, 1}},
         {{A, 0, 1}, {C, 1, 3, 101}, {A, 4, 2}, {C, 6, 4, 200}}},
        {"zero-length piece in the first list is passed over",
         {{A, 0, 0}, {C, 0, 6, 50}},
         {{C, 0, 6, 0}},
         {{C, 0, 6, 50}}},
    };
    for (const Case& c : cases) {
        DeltaInstructionList result;
        EXPECT_TRUE(result.Compose(MakeList(c.first), MakeList(c.second))) << c.what;
        EXPECT_EQ(Describe(c.out), Describe(Items(result))) << c.what;
    }
}

TEST(DeltaCompose, RangeTheFirstListDoesNotWriteFails)
{
    struct Case {
        const char* what;
        std::vector<DeltaInstruction> first, second;
    } cases[] = {
        {"past the end", {{A, 0, 10}}, {{C, 0, 5, 8}}},
        {"gap", {{A, 0, 4}, {C, 6, 4, 0}}, {{C, 0, 8, 2}}},
        {"empty first", {}, {{C, 0, 1, 0}}},
        {"wrapping range", {{A, 0, 10}}, {{C, 0, 5, ~0ull - 1}}},
    };
    for (const Case& c : cases) {
        DeltaInstructionList result;
        EXPECT_FALSE(result.Compose(MakeList(c.first), MakeList(c.second))) << c.what;
        EXPECT_TRUE(result.IsEmpty()) << c.what;
    }
}

TEST(DeltaList, CopyKeepsAWorkingIndex)
{
    DeltaInstructionList original = MakeList({{A, 0, 5}, {C, 5, 1000, 0}, {C, 1005, 1000, 1000}});
    DeltaInstructionList copy(original);
    original.Clear();
    copy.Optimize(); // walks and edits through the copy's own index
    EXPECT_EQ(Describe({{A, 0, 5}, {C, 5, 2000, 0}}), Describe(Items(copy)));
    DeltaInstructionList assigned;
    assigned = copy;
    copy.Clear();
    DeltaInstructionList composed;
    EXPECT_TRUE(composed.Compose(assigned, MakeList({{C, 0, 2005, 0}})));
    EXPECT_EQ(Describe({{A, 0, 5}, {C, 5, 2000, 0}}), Describe(Items(composed)));
}

// Once a composition has indexed a list, later edits keep that index true: a stale entry would
// point at an erased instruction or a moved offset.
TEST(DeltaList, IndexBuiltByACompositionFollowsLaterEdits)
{
    DeltaInstructionList first = MakeList({{C, 0, 4, 100}, {A, 4, 6}, {A, 10, 5}, {C, 15, 5, 300}});
    DeltaInstructionList probe;
    ASSERT_TRUE(probe.Compose(first, MakeList({{C, 0, 20, 0}})));
    first.Optimize();
    ASSERT_EQ(Describe({{A, 0, 20}}), Describe(Items(first)));
    first.Append(DeltaInstruction(C, 20, 8, 40));

    DeltaInstructionList fresh(first);
    const std::vector<DeltaInstruction> seconds[] = {{{C, 0, 12, 3}}, {{A, 0, 2}, {C, 2, 10, 18}}, {{C, 0, 3, 25}}};
    for (const auto& second : seconds) {
        DeltaInstructionList viaIndex, viaFresh;
        ASSERT_TRUE(viaIndex.Compose(first, MakeList(second)));
        ASSERT_TRUE(viaFresh.Compose(fresh, MakeList(second)));
        EXPECT_EQ(Describe(Items(viaFresh)), Describe(Items(viaIndex)));
    }
    DeltaInstructionList spanning;
    ASSERT_TRUE(spanning.Compose(first, MakeList({{C, 0, 6, 17}})));
    EXPECT_EQ(Describe({{A, 0, 3}, {C, 3, 3, 40}}), Describe(Items(spanning)));
}

TEST(DeltaList, StatsAndDump)
{
    DeltaInstructionList list = MakeList({{A, 0, 5}, {C, 5, 7, 3}, {A, 12, 1}});
    HLX::DeltaStats stats = list.GetStats();
    EXPECT_EQ(2u, stats.addCount);
    EXPECT_EQ(6u, stats.addBytes);
    EXPECT_EQ(1u, stats.copyCount);
    EXPECT_EQ(7u, stats.copyBytes);

    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    list.Dump(out);
    list.PrintStats(out);
    fclose(out);
    EXPECT_EQ(std::string("  0\tADD\t5\n  5\tCOPY\t7\tS@3\n  12\tADD\t1\n"
                          "ADDITIONS: 2\tfor 6 bytes\n     COPY: 1\tfor 7 bytes\n"),
              std::string(buffer, size));
    free(buffer);
}

} // namespace
