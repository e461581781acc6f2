// A file that readers see whole or not at all: written beside its place under
// a name no collector picks up, then renamed over it.
#ifndef KOVREL_CTL_TEXTFILE_H_
#define KOVREL_CTL_TEXTFILE_H_

#include <string>

namespace kovrel {

/// Replaces `path` with `content` in one rename. On any failure the old file
/// stays as it was, the temporary one is removed and `error` says why.
bool ReplaceFile(const std::string& path, const std::string& content,
                 std::string* error);

}  // namespace kovrel

#endif  // KOVREL_CTL_TEXTFILE_H_
