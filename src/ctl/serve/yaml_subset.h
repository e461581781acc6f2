// The part of YAML that a small configuration file needs: block mappings
// nested by indentation, scalars plain or quoted, comments. What the reader
// does not take (lists, anchors, tags, multi-line and flow values other than
// an empty {}) is refused with its line, never guessed at.
#ifndef KOVREL_CTL_SERVE_YAML_SUBSET_H_
#define KOVREL_CTL_SERVE_YAML_SUBSET_H_

#include <string>
#include <utility>
#include <vector>

namespace kovrel {

struct YamlNode {
  enum class Kind { Null, Scalar, Map };
  Kind Type = Kind::Null;
  std::string Text;  // a scalar's value, its quotes and escapes resolved
  std::vector<std::pair<std::string, YamlNode>> Entries;  // in file order
  int Line = 0;  // where the node's key stands, for messages
};

/// The document in `text` as one mapping (Null for an empty file); false with
/// "line N: ..." in `*error` for what the subset does not hold, a duplicate
/// key among them.
bool ParseYamlSubset(const std::string& text, YamlNode* root,
                     std::string* error);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_YAML_SUBSET_H_
