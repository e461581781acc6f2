// The "did you mean" of a command line: which known name a typed one was
// probably meant to be.
#ifndef KOVREL_CTL_CLOSEST_NAME_H_
#define KOVREL_CTL_CLOSEST_NAME_H_

#include <string>
#include <vector>

namespace kovrel {

/// The candidate nearest to `typed`, in any letter case, when it is near
/// enough to be a slip of the fingers: one or two letters wrong, missing,
/// extra or swapped with a neighbour, at most a third of the word. Empty
/// when none is; the first of equally near ones.
std::string ClosestName(const std::string& typed,
                        const std::vector<std::string>& candidates);

}  // namespace kovrel

#endif  // KOVREL_CTL_CLOSEST_NAME_H_
