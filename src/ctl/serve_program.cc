#include "ctl/serve_program.h"

namespace kovrel {
namespace {

/// Everything before the last '/', or "" for none (the root's children).
std::string Folder(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::vector<std::string> ServeProgramPaths(const std::string& own_path) {
  const std::string folder = Folder(own_path);
  // The path is the kernel's, free of links and of "..": its parent is
  // found by text, and the message on failure names a plain path.
  return {folder + "/" + ServeProgramName,
          Folder(folder) + "/lib/kovrel/" + ServeProgramName};
}

}  // namespace kovrel
