#include "ctl/textfile.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ctl/instances.h"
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
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out)
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (out) out.close();
    if (!out) {
      const std::error_code why(errno, std::generic_category());
      std::error_code ignored;
      fs::remove(temporary, ignored);
      *error = "cannot write " + NameToUtf8(temporary.string()) + ": " +
               why.message();
      return false;
    }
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
