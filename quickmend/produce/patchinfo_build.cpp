#include "patchinfo_build.h"

#include <stdio.h>

#include "base/filehandle.h"
#include "core/fileutil.h"
#include "core/sha1.h"
#include "deltainstruction.h"
#include "formatline.h"
#include "patchinfo.h"
#include "platform/fs.h"

namespace HLX {

namespace {

char KindLetter(int32_t type)
{
    switch (type) {
    case PatchInstruction::ADD:
        return 'a';
    case PatchInstruction::DELETE:
        return 'd';
    case PatchInstruction::MODIFY:
        return 'm';
    default:
        return '?';
    }
}

// Writes the line that snprintf formatted into line (length: its result); false when it did not fit.
bool WriteLine(FILE* out, const char* line, size_t size, int length)
{
    if (length < 0 || (size_t)length >= size)
        return false;
    fprintf(out, "%s\n", line);
    return true;
}

} // namespace

bool WriteDeltaInstructions(const DeltaInstructionList& list, FILE* out)
{
    for (const DeltaInstruction& i : list) {
        if (i.m_kind == DeltaInstruction::ADD)
            fprintf(out, "a%llu,%llu\n", (unsigned long long)i.m_targetOffset, (unsigned long long)i.m_length);
        else if (i.m_kind == DeltaInstruction::COPY)
            fprintf(out, "c%llu,%llu,%llu\n", (unsigned long long)i.m_targetOffset,
                    (unsigned long long)i.m_length, (unsigned long long)i.m_sourceOffset);
    }
    fprintf(out, "f\n");
    return true;
}

bool WritePatchInfo(const PatchInfo& patch, const char* path)
{
    FileHandle file(fs::OpenFile(path, "w"));
    if (!file)
        return false;
    FILE* out = file.Get();
    // Every line must fit the reader's buffer: a longer one fails the file when it is read back.
    char line[kFormatLineSize];
    bool fits = WriteLine(out, line, sizeof(line), snprintf(line, sizeof(line), "patch %s %s", patch.GetFromVersion(),
                                                            patch.GetToVersion()));
    const PatchInfo::Instructions& instructions = patch.GetInstructions();
    for (auto it = instructions.begin(); fits && it != instructions.end(); ++it) {
        const PatchInstruction& i = *it;
        char oldText[41], newText[41];
        DigestToText(i.m_oldDigest, oldText);
        DigestToText(i.m_newDigest, newText);
        fits = WriteLine(out, line, sizeof(line),
                         snprintf(line, sizeof(line), "%c:%s:%lli:%s:%lli:%s", KindLetter(i.m_type), i.m_name.c_str(),
                                  (long long)i.m_oldSize, oldText, (long long)i.m_newSize, newText));
        if (fits && i.HasDelta())
            WriteDeltaInstructions(i.m_delta, out);
    }
    if (!fits)
        fprintf(stderr, "\tPatch line too long for '%s'\n", path);
    bool ok = fits && !ferror(out);
    ok = file.Close() && ok;
    // What was written so far would read as a shorter, valid patch.
    if (!ok)
        RemoveFile(path);
    return ok;
}

} // namespace HLX
