/*
 * Answers SIZE_MAX at once, without asking the system about handles.
 */
#include "ctl/serve/descriptor_room.h"

#include <cstdint>

namespace kovrel {

std::size_t DescriptorsLeft() { return SIZE_MAX; }

}  // namespace kovrel
