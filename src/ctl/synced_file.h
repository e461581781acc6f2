// A file whose bytes are on the disk before anything relies on it: the
// textfile writer renames it over the real file only then, so that after a
// crash the real name never leads to an empty or partial file.
#ifndef KOVREL_CTL_SYNCED_FILE_H_
#define KOVREL_CTL_SYNCED_FILE_H_

#include <filesystem>
#include <string>

namespace kovrel {

/// Creates or empties `path`, writes `content` and waits until the system
/// has stored it (POSIX: fsync; Windows: FlushFileBuffers). False with
/// `error` in the system's words when any step fails.
bool WriteSyncedFile(const std::filesystem::path& path,
                     const std::string& content, std::string* error);

}  // namespace kovrel

#endif  // KOVREL_CTL_SYNCED_FILE_H_
