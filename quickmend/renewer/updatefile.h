#pragma once
// Where the update comes from and where it goes.
#include "base/filehandle.h"

#include <string>

namespace HLX {

// The URL built into the program (its ".rsrc.103" section), byte for byte; empty when there is none.
std::string LoadUpdateUrl();

// The current folder; empty when it cannot be read.
std::string GetCurrentFolder();

// The name the downloaded file gets: the text after the last '/' or '\\' once one trailing separator is
// dropped; empty when there is no separator.
std::string FileNameFromUrl(const std::string& url);

// True when url can be fetched into a file of its own: an http or https URL with a host, or a file URL
// (scheme in any case), without spaces or control bytes, whose path (not its host) holds the name
// FileNameFromUrl gives, and that name is neither empty, "." nor "..".
bool IsUsableUpdateUrl(const std::string& url);

// The player's cache folder for the launcher: $XDG_CACHE_HOME/Corvath/Zarn (when XDG_CACHE_HOME is an
// absolute path), else ~/.cache/Corvath/Zarn; empty when there is no home folder.
std::string UserCacheFolder();

// Creates the folder and its missing parents, each new one readable by the player alone; true when it
// is a folder afterwards. For UserCacheFolder(), its own folders (Corvath, Zarn) are also set so when
// an earlier version made them open.
bool MakeFolders(const std::string& folder);

// The installer's file while it downloads. The bytes go to a new file of a temporary name beside the
// installer's, which takes the installer's name only once the download is complete: a failed or
// cancelled download never leaves a part under that name, nor replaces an earlier installer there.
class DownloadTarget {
public:
    DownloadTarget() = default;
    // Removes the temporary file unless it became the installer.
    ~DownloadTarget();
    DownloadTarget(DownloadTarget&& other) noexcept;
    DownloadTarget& operator=(DownloadTarget&&) = delete;
    DownloadTarget(const DownloadTarget&) = delete;
    DownloadTarget& operator=(const DownloadTarget&) = delete;

    // Makes the temporary file in folder for the installer name, with the mode the installer gets (0666
    // less the umask), never through a link. False, with errno set and nothing made, when the folder
    // cannot take the installer: it cannot be written there, or something other than a file stands at
    // the installer's name.
    bool Create(const std::string& folder, const std::string& name);

    // The open temporary file, written by the download.
    FILE* File() const { return m_file.Get(); }
    // The installer's path.
    const std::string& Path() const { return m_path; }
    // The temporary file's path; empty once it became the installer or was removed.
    const std::string& TempPath() const { return m_tempPath; }

    // Once the download is complete: writes out and closes the temporary file and gives it the installer's
    // name. False when that failed; the temporary file is then removed.
    bool Complete();
    // Removes the temporary file. The file itself stays open for a download that may still write to it.
    void Remove();

private:
    FileHandle m_file;
    std::string m_path;
    std::string m_tempPath;
};

// Makes the folder of the running executable the current folder; false (folder unchanged) when the
// executable's path cannot be read.
bool ChangeToProgramFolder();

} // namespace HLX
