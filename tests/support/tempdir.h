#pragma once
// A private temporary folder for one test, removed with everything in it when the object goes.
#include <functional>
#include <string>

namespace zarntest {

class TempDir {
public:
    TempDir();
    // Made in base instead of the temporary folder.
    explicit TempDir(const std::string& base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // Path of a name below the folder ('/' separated).
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A TempDir that is the runtime folder ($XDG_RUNTIME_DIR, so the pipe folder lies below it) while it
// lives, for the process and the children it starts; $PKEXEC_UID and $SUDO_UID (which would make a
// launcher of root's refuse to start) are cleared meanwhile.
class RuntimeDir : public TempDir {
public:
    RuntimeDir();
    ~RuntimeDir();
};

// A TempDir in a folder that only root can change (in the build folder): the layout a program that
// runs as root trusts (the shared temporary folder is writable by everyone). Tests run as root.
class RootOwnedTempDir : public TempDir {
public:
    RootOwnedTempDir();
};

// Runs in another folder for the life of the object.
class InFolder {
public:
    explicit InFolder(const std::string& dir);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::string m_old;
};

// Small file helpers for fixtures; each fails the current test on error.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
void MakeDirs(const std::string& path);
// Checks condition every 10 ms until it holds or timeoutMs have passed; its last answer.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

} // namespace zarntest
