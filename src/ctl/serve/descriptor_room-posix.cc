#include "ctl/serve/descriptor_room.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <cstdint>

namespace kovrel {

std::size_t DescriptorsLeft() {
  // Beyond this the count would cost more than it could ever matter.
  constexpr rlim_t Counted = 1 << 16;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > Counted) {
    return SIZE_MAX;
  }
  std::size_t left = limit.rlim_cur;
  for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd) {
    if (fcntl(static_cast<int>(fd), F_GETFD) != -1) --left;
  }
  return left;
}

}  // namespace kovrel
