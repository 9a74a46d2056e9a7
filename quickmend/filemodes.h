#pragma once
// The permission bits of the game's files. The server's formats carry none, so a file put in place
// keeps the bits of the file it replaces, and a file new to the game folder gets those of a new
// program (0755) or of new data (0644), the umask applied.
namespace HLX {

class Manifest;
class MoveFilesCallback;

// True when the file begins with an ELF header or a "#!" line.
bool LooksLikeProgram(const char* path);

// The name of executable relative to localDir ('\' between folders), both paths as configured:
// relative ones start at the current folder, and neither is resolved through links. False when
// executable does not lie below localDir or the name does not fit out.
bool ExecutableNameIn(const char* localDir, const char* executable, char* out, unsigned size);

// Run before <fromDir>/<name> of each entry takes the place of <localDir>/<name>: gives it the bits
// of the regular file still there; without one, a program's bits when its content marks it as a
// program or name is executableName (may be null), else data's. Only fromDir's files are changed;
// one missing there is left for the move to report. False at the first file that cannot be set.
bool CarryPermissions(const Manifest& incoming, const char* fromDir, const char* localDir,
                      const char* executableName, MoveFilesCallback* callback);

} // namespace HLX
