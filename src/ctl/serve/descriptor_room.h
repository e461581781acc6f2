// How many more descriptors the process may open.
#ifndef KOVREL_CTL_SERVE_DESCRIPTOR_ROOM_H_
#define KOVREL_CTL_SERVE_DESCRIPTOR_ROOM_H_

#include <cstddef>

namespace kovrel {

/// POSIX: the descriptor limit less those open now, or SIZE_MAX when the
/// limit is too large for connections to reach. Windows: SIZE_MAX, as a
/// process has no such small bound on its handles.
std::size_t DescriptorsLeft();

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_DESCRIPTOR_ROOM_H_
