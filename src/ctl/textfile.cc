#include "ctl/textfile.h"

#include <filesystem>
#include <system_error>

#include "ctl/instances.h"
#include "ctl/synced_file.h"
#include "io/code_page.h"

namespace kovrel {

bool ReplaceFile(const std::string& path, const std::string& content,
                 std::string* error) {
  namespace fs = std::filesystem;
  // The name as the command line gave it, in the system's own encoding.
  const fs::path target(path);
  // Hidden and without the target's extension, so neither the node exporter
  // (*.prom) nor a person listing the folder takes it for the real file; the
  // process id keeps two writers apart.
  fs::path temporary = target;
  temporary.replace_filename("." + target.filename().string() + "." +
                             std::to_string(CurrentProcessId()) + ".tmp");
  // On the disk before the rename: otherwise a crash could store the rename
  // first and leave the real name on an empty file.
  std::string why;
  if (!WriteSyncedFile(temporary, content, &why)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = "cannot write " + NameToUtf8(temporary.string()) + ": " + why;
    return false;
  }
  std::error_code code;
  fs::rename(temporary, target, code);
  if (code) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = "cannot replace " + NameToUtf8(path) + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace kovrel
