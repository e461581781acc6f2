// The four operations on a named file mapping that the attachment needs, as
// an interface so that the attach order can be tested against a fake.
#ifndef KOVREL_HOST_MAPPING_H_
#define KOVREL_HOST_MAPPING_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrel {

/// Desired-access values as the system's file-mapping rights spell them.
constexpr uint32_t FileMapAllAccess = 0xF001F;
constexpr uint32_t FileMapWrite = 0x0002;
constexpr uint32_t FileMapRead = 0x0004;

/// An open mapping object; null means none.
using MappingHandle = void*;

class MappingApi {
 public:
  virtual ~MappingApi() = default;

  /// Opens an existing mapping (never creates one); null when there is no
  /// such object or the right is refused.
  virtual MappingHandle Open(const std::string& name,
                             uint32_t desired_access) = 0;

  /// Maps the first `size` bytes; null on any failure, also when the
  /// object is smaller than `size`.
  virtual void* Map(MappingHandle handle, uint32_t desired_access,
                    std::size_t size) = 0;

  /// NOTE: POSIX needs the size to unmap; Windows ignores it.
  virtual void Unmap(void* view, std::size_t size) = 0;
  virtual void Close(MappingHandle handle) = 0;
};

/// The operating system's implementation.
MappingApi& SystemMappingApi();

}  // namespace kovrel

#endif  // KOVREL_HOST_MAPPING_H_
