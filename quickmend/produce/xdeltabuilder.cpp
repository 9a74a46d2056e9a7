// The producing side of delta lists: runs the xdelta3 program on an old and a new file and turns
// its instruction listing into COPY and ADD instructions.
#include <string.h>

#include "base/filehandle.h"
#include "deltainstruction.h"
#include "formatline.h"
#include "platform/fs.h"
#include "platform/privatetemp.h"
#include "platform/spawn.h"

namespace HLX {

static const char* const kXdeltaProgram = "xdelta3";
static const char* const kDeltaFileName = "delta";

// A path as the program must see it: '/' separators, and a leading '-' kept from reading as an
// option.
static bool ToProgramArgument(const char* path, char* out, unsigned size)
{
    if (path[0] == '-') {
        if (size < 3)
            return false;
        out[0] = '.';
        out[1] = '/';
        return fs::ToSystemPath(path, out + 2, size - 2);
    }
    return fs::ToSystemPath(path, out, size);
}

// xdelta3's source window: it must hold the whole old file, or matches past it are lost. Sized to
// the file, with its hash table four times sparser than the file's positions, instead of one
// large window whose tables xdelta3 would clear for every small file; at most the large window.
static void SourceWindowArgument(uint64_t oldSize, char* out, size_t size)
{
    const uint64_t kSmallest = 512 * 1024; // xdelta3's own minimum
    const uint64_t kLargest = 500000000;
    uint64_t window = kSmallest;
    while (window < kLargest && window / 4 < oldSize)
        window *= 2;
    if (window > kLargest)
        window = kLargest;
    snprintf(out, size, "%llu", (unsigned long long)window);
}

static bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

bool DeltaInstructionList::ParseXdeltaOutput(FILE* in)
{
    char line[kFormatLineSize];
    while (ReadFormatLine(in, line, sizeof(line), kFormatLineSkipsTooLong) == kFormatLineOk) {
        if (StartsWith(line, "VCDIFF") || StartsWith(line, "XDELTA") || StartsWith(line, "  Offset"))
            continue;

        const int kMaxWords = 32;
        char* words[kMaxWords];
        int count = 0;
        char* save = nullptr;
        for (char* w = strtok_r(line, " \t\r\n", &save); w && count < kMaxWords; w = strtok_r(nullptr, " \t\r\n", &save))
            words[count++] = w;
        if (count < 4)
            continue;

        uint64_t offset;
        if (!ParseWholeDecimal(words[0], &offset))
            continue;
        int w = 2;
        while (w < count) {
            DeltaInstruction instruction;
            if (StartsWith(words[w], "CPY") && count - w >= 3) {
                uint64_t length;
                if (!ParseWholeDecimal(words[w + 1], &length))
                    break;
                const char* address = words[w + 2];
                if (address[0] == 'T') {
                    // Copied from the new file itself: counts as added data.
                    instruction = DeltaInstruction(DeltaInstruction::ADD, offset, length, 0);
                } else {
                    uint64_t source;
                    if (strlen(address) < 2 || !ParseWholeDecimal(address + 2, &source))
                        break;
                    instruction = DeltaInstruction(DeltaInstruction::COPY, offset, length, source);
                }
                w += 3;
            } else if ((strcmp(words[w], "RUN") == 0 || strcmp(words[w], "ADD") == 0) && count - w >= 2) {
                uint64_t length;
                if (!ParseWholeDecimal(words[w + 1], &length))
                    break;
                instruction = DeltaInstruction(DeltaInstruction::ADD, offset, length, 0);
                w += 2;
            } else {
                break;
            }
            Append(instruction);
            offset += instruction.m_length;
        }
    }
    return true;
}

bool DeltaInstructionList::ParseXdeltaFile(const char* path)
{
    FileHandle in(fs::OpenFile(path, "r"));
    if (!in)
        return false;
    ParseXdeltaOutput(in.Get());
    return true;
}

bool DeltaInstructionList::RunXdelta(const char* oldPath, const char* newPath)
{
    Clear();
    fprintf(stdout, "\txdelta %s %s\n", oldPath, newPath);
    fflush(stdout);

    char oldArg[fs::kSystemPathMax], newArg[fs::kSystemPathMax];
    char dir[fs::kSystemPathMax], delta[fs::kSystemPathMax];
    if (!ToProgramArgument(oldPath, oldArg, sizeof(oldArg)) || !ToProgramArgument(newPath, newArg, sizeof(newArg)) ||
        !MakePrivateTempDir("zarnxdelta.", dir, sizeof(dir))) {
        fprintf(stderr, "\t\txdelta: unable to start xdelta: %s to %s\n", oldPath, newPath);
        return false;
    }
    const char* const tempNames[] = {kDeltaFileName, nullptr};
    int n = snprintf(delta, sizeof(delta), "%s/%s", dir, kDeltaFileName);
    if (n < 0 || (unsigned)n >= sizeof(delta)) {
        fprintf(stderr, "\t\txdelta: unable to start xdelta: %s to %s\n", oldPath, newPath);
        RemovePrivateTempDir(dir, tempNames);
        return false;
    }

    // Step one: encode the delta. Step two: list its instructions. "-D": game files whose first
    // bytes look like a compressed format's magic are still plain data, never to be unpacked. Only
    // the instructions are used, so the delta file itself needs neither secondary compression nor
    // a checksum ("-S none", "-n"): they cost most of the encoding time and change no instruction.
    char window[24];
    SourceWindowArgument(GetFileSize(oldPath), window, sizeof(window));
    const char* encode[] = {kXdeltaProgram, "-e", "-0", "-D", "-n", "-S", "none", "-B", window, "-f", "-s",
                            oldArg, newArg, delta, nullptr};
    int status = -1, startError = 0;
    bool ok = RunProgram(encode, &status, &startError);
    if (startError != 0) {
        fprintf(stderr, "\t\txdelta: unable to start xdelta: %s to %s\n", oldPath, newPath);
        RemovePrivateTempDir(dir, tempNames);
        return false;
    }
    if (ok) {
        const char* print[] = {kXdeltaProgram, "printdelta", delta, nullptr};
        SpawnedProcess listing;
        ok = listing.Start(print, true) == 0;
        if (ok) {
            ParseXdeltaOutput(listing.Output());
            ok = listing.Wait(&status) && status == 0;
        }
    }
    RemovePrivateTempDir(dir, tempNames);
    if (!ok) {
        fprintf(stderr, "\t\txdelta: xdelta returned an error creating a delta between %s and %s\n", oldPath, newPath);
        Clear();
        return false;
    }

    // A listing the parser misread must not pass for a delta.
    uint64_t newSize = GetFileSize(newPath);
    if (newSize == ~0ull || !CoversFile(newSize)) {
        fprintf(stderr, "\t\txdelta: the delta between %s and %s does not cover the new file\n", oldPath, newPath);
        Clear();
        return false;
    }
    return true;
}

} // namespace HLX
