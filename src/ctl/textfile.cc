#include "ctl/textfile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "ctl/instances.h"

namespace kovrel {

bool ReplaceFile(const std::string& path, const std::string& content,
                 std::string* error) {
  namespace fs = std::filesystem;
  const fs::path target = fs::u8path(path);
  // Hidden and without the target's extension, so neither the node exporter
  // (*.prom) nor a person listing the folder takes it for the real file; the
  // process id keeps two writers apart.
  fs::path temporary = target;
  temporary.replace_filename(fs::u8path(
      "." + target.filename().u8string() + "." +
      std::to_string(CurrentProcessId()) + ".tmp"));
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (out) out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      *error = "cannot write " + temporary.u8string();
      return false;
    }
  }
  std::error_code code;
  fs::rename(temporary, target, code);
  if (code) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    *error = "cannot replace " + path + ": " + code.message();
    return false;
  }
  return true;
}

}  // namespace kovrel
