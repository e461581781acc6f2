#include "ctl/serve_program.h"

namespace kovrel {
namespace {

/// Everything before the last '/', or "" for none (the root's children).
std::string Folder(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::vector<std::string> ServeProgramPaths(const std::string& own_path,
                                           const std::string& name) {
  const std::string folder = Folder(own_path);
  // Already in the installed place: a lib/lib/kovrel would only lead the
  // message on failure away from where the program belongs.
  if (EndsWith(folder, "/lib/kovrel")) return {folder + "/" + name};
  // The path is the kernel's, free of links and of "..": its parent is
  // found by text, and the message on failure names a plain path.
  return {folder + "/" + name, Folder(folder) + "/lib/kovrel/" + name};
}

}  // namespace kovrel
