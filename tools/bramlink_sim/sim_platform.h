// What the stand-in host needs from the operating system: a named mapping
// it creates and owns, its standard streams, stop requests and a sleep.
// Implemented in sim_platform-posix.cc and sim_platform-win32.cc.
#ifndef KOVREL_TOOLS_BRAMLINK_SIM_SIM_PLATFORM_H_
#define KOVREL_TOOLS_BRAMLINK_SIM_SIM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/attachment.h"
#include "host/interface_block.h"

namespace kovrel {
namespace sim {

struct MappingRequest {
  std::string Name = kNamePrefixes[0];  // POSIX: the object "/" + Name
  uint64_t Size = InterfaceBlockSize;
  bool PermissionsGiven = false;
  uint32_t Permissions = 0600;  // POSIX only
  bool Flock = false;  // POSIX only: hold flock on the object, as a host
                       // that guards its single instance with it
  bool SddlGiven = false;
  std::string Sddl;  // Windows only
  std::string File;  // Windows only; empty: the page file
};

/// A named mapping that this process creates and removes. Move-less: one
/// per run. The constructor and destructor are portable (owned_mapping.cc);
/// the rest is the platform file's.
class OwnedMapping {
 public:
  OwnedMapping() = default;
  ~OwnedMapping();  // releases whatever is still held
  OwnedMapping(const OwnedMapping&) = delete;
  OwnedMapping& operator=(const OwnedMapping&) = delete;

  /// Creates the object (failing when the name exists already), sizes it
  /// and maps all of it. `note` receives a remark on options that mean
  /// nothing on this system, or stays empty.
  bool Create(const MappingRequest& request, std::string* err,
              std::string* note);

  /// The mapped bytes; null when the size is 0.
  volatile void* View() const { return view_; }

  /// Sets the object's size, under the view. POSIX only.
  bool Shrink(uint64_t size, std::string* err);

  /// Takes the name away, so no one else can open the object; the view stays
  /// mapped. Does nothing the second time.
  bool Unlink(std::string* err);

  /// Unmaps the view and lets go of the object.
  void Release();

 private:
  // What the platform file holds: POSIX the descriptor in object_; Windows
  // the mapping's HANDLE in object_ and the backing file's in file_. None is
  // -1 (INVALID_HANDLE_VALUE on Windows).
  static constexpr std::intptr_t None = -1;
  std::string path_;  // POSIX: "/" + name, for messages and the unlink
  std::intptr_t object_ = None;
  std::intptr_t file_ = None;
  void* view_ = nullptr;
  std::size_t size_ = 0;  // munmap needs it
  bool named_ = false;
};

/// Prepares the standard streams (bytes, no line-end translation) and turns
/// interrupt and termination requests into StopRequested().
void InitProcess();
bool StopRequested();

void SleepMs(unsigned milliseconds);

/// Reads standard input as InputReader wants it: up to `size` bytes, 0 at
/// its end or on an error.
std::size_t ReadStandardInput(char* buffer, std::size_t size);

}  // namespace sim
}  // namespace kovrel

#endif  // KOVREL_TOOLS_BRAMLINK_SIM_SIM_PLATFORM_H_
