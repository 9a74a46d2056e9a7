#pragma once
// Writing patch-information files, the producing side of patchinfo.h: the header line "patch <from>
// <to>", then a line for each instruction and, for an added or modified file, its delta lines.
#include <stdio.h>

namespace HLX {

class DeltaInstructionList;
class PatchInfo;

// Writes patch to path. False when the file cannot be written or a line would not fit the reader's
// buffer (kFormatLineSize); nothing is left at path then.
bool WritePatchInfo(const PatchInfo& patch, const char* path);

// The text form of a delta list: one "a" or "c" line per instruction, then the end line "f"
// (DeltaInstructionList::Read reads it).
bool WriteDeltaInstructions(const DeltaInstructionList& list, FILE* out);

} // namespace HLX
