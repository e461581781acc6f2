#include "sim_platform.h"

namespace kovrel {
namespace sim {

OwnedMapping::~OwnedMapping() {
  std::string ignored;
  Unlink(&ignored);
  Release();
}

}  // namespace sim
}  // namespace kovrel
