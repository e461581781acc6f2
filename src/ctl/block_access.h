// What kovrelctl makes of the console's tries: an exit code for a failed
// attach, and a look at one object by its full name for `list`.
#ifndef KOVREL_CTL_BLOCK_ACCESS_H_
#define KOVREL_CTL_BLOCK_ACCESS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "ctl/instance_state.h"
#include "host/attachment.h"
#include "host/mapping.h"

namespace kovrel {

/// Why no try was granted, as an exit code: 1 when the system failed a try
/// (nothing can be said of the object then), else 5 when some object is
/// unusable, else 4 when some object refused us, else 3 (nothing there).
int FailureExitCode(const std::vector<AttachTry>& tries);

/// A try's outcome in words; for a system error, the system's words.
std::string TryOutcomeText(const AttachTry& attempt);

/// True when the object was too small for a stronger right just before a
/// weaker one was granted: it was being made or cut short meanwhile, and
/// the weaker right says nothing of what it grants.
bool GrantedAfterTooSmall(const std::vector<AttachTry>& tries);

/// The state one look finds, for a program that looks once: the attachment
/// and the tries that led to it.
InstanceState StateOfLook(const Attachment& attachment,
                          const std::vector<AttachTry>& tries);

/// One object, tried with all, write and read access like the console.
struct ObjectProbe {
  AccessMode Mode = AccessMode::None;
  MappingOutcome Problem = MappingOutcome::NoObject;  // of the last try
  InstanceState State = InstanceState::NeverSeen;
  bool VersionsKnown = false;
  uint16_t StructVersion = 0;
  uint16_t ProgramVersion = 0;
};

/// Opens the object under exactly this name (the console would try the
/// global name first), reads its versions through a read-only view and
/// lets go again.
ObjectProbe ProbeObject(MappingApi& api, const std::string& name);

}  // namespace kovrel

#endif  // KOVREL_CTL_BLOCK_ACCESS_H_
