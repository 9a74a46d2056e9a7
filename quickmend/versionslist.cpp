#include "versionslist.h"

#include <stdio.h>
#include <string.h>

#include "base/filehandle.h"
#include "formatline.h"
#include "platform/fs.h"
#include "safename.h"

namespace HLX {

bool ReadVersionsFile(const char* path, PatchVersionCallback& callback)
{
    FileHandle file(path ? fs::OpenFile(path, "r") : nullptr);
    if (!file)
        return false;
    bool delivered = false;
    char line[kFormatLineSize];
    while (ReadFormatLine(file.Get(), line, sizeof line, kFormatLineSkipsTooLong) == kFormatLineOk) {
        line[strcspn(line, "\r\n")] = '\0';

        // Up to four fields; empty fields between two '|' do not count.
        char* fields[4] = {};
        int count = 0;
        char* p = line;
        while (count < 4) {
            while (*p == '|')
                ++p;
            if (!*p)
                break;
            fields[count++] = p;
            p += strcspn(p, "|");
            if (*p)
                *p++ = '\0';
        }
        if (count < 3)
            continue;
        if (count == 3) {
            fields[3] = fields[2];
            fields[2] = fields[1];
            fields[1] = fields[0];
        }
        // The version and its folder become local folder names and parts of URLs.
        if (!IsSafeRelativeName(fields[0]) || !IsSafeRelativeName(fields[1])) {
            fprintf(stderr, "Ignoring versions-list line with unsafe version '%s' or folder '%s'\n", fields[0],
                    fields[1]);
            callback.RefuseVersion(fields[0], fields[1]);
            continue;
        }
        callback.AddVersion(fields[0], fields[1], fields[2], fields[3]);
        delivered = true;
    }
    return delivered;
}

} // namespace HLX
