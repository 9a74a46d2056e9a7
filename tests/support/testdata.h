#pragma once
// Test data: generated file contents and whole file trees.
#include <stddef.h>
#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zarntest {

// Bytes that xdelta3 cannot shrink much, the same for the same seed; a longer run starts with a shorter one.
std::string Noise(size_t size, uint32_t seed);

// Relative name ('/' path) -> contents.
using Tree = std::map<std::string, std::string>;

// A file tree written from a table of relative names and contents.
void WriteTree(const std::string& dir, const Tree& files);

// The files below dir as relative name -> contents; symbolic links, folders and the folders named in
// skip (with all they hold) left out.
Tree ReadTree(const std::string& dir, const std::vector<std::string>& skip = {});

// Permission bits (0777 and above) of files below a folder, by relative name.
using Modes = std::map<std::string, unsigned>;
void SetModes(const std::string& dir, const Modes& modes);
// The bits of every file ReadTree would read.
Modes ReadModes(const std::string& dir);
// The permission bits (07777) of what is at path, following links; 0 when nothing is there.
unsigned ModeOf(const std::string& path);

// Whether something (a file, a folder, a dangling symbolic link) is at path.
bool Exists(const std::string& path);

// The regular files below root, as relative names.
std::set<std::string> FilesUnder(const std::string& root);

} // namespace zarntest
