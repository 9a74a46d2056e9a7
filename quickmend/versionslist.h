#pragma once
// The versions list of a patch server: a line a version, "version|folder|field|field"; a line of
// three fields has no folder of its own (the version names it), one with fewer is passed over.

namespace HLX {

// One usable line of the versions list: version name, remote folder, and two fields passed on
// unread.
class PatchVersionCallback {
public:
    virtual void AddVersion(const char* field1, const char* field2, const char* field3, const char* field4) = 0;
    // A line whose version or folder is not a usable name; it is not delivered.
    virtual void RefuseVersion(const char* /*field1*/, const char* /*field2*/) {}

protected:
    ~PatchVersionCallback() = default;
};

// Delivers every usable line of the versions list at path; true when at least one was delivered.
bool ReadVersionsFile(const char* path, PatchVersionCallback& callback);

} // namespace HLX
