// kovrelctl's way to the block: the console's six tries, what each of them
// met, and the attachment that the winning try holds.
#ifndef KOVREL_CTL_BLOCK_ACCESS_H_
#define KOVREL_CTL_BLOCK_ACCESS_H_

#include <string>
#include <vector>

#include "host/attachment.h"
#include "host/mapping.h"

namespace kovrel {

enum class TryOutcome {
  NoSuchObject,
  AccessDenied,
  OtherOwner,
  TooSmall,
  NotSharedMemory,
  Granted
};

/// "no such object", "access denied", ... "granted".
const char* TryOutcomeText(TryOutcome outcome);

struct TryReport {
  std::string Name;  // the full object name tried
  AccessMode Mode;   // what the try asks for
  TryOutcome Outcome;
};

/// Held until destroyed; moves, never copies.
class CtlAttachment {
 public:
  CtlAttachment(MappingApi& api) : api_(&api) {}
  CtlAttachment(CtlAttachment&& other) noexcept;
  CtlAttachment& operator=(CtlAttachment&&) = delete;
  CtlAttachment(const CtlAttachment&) = delete;
  ~CtlAttachment();

  AccessMode Mode() const { return held_.Mode; }
  volatile InterfaceBlock* View() const { return held_.View; }
  /// The name of the try that won; empty when none did.
  const std::string& Name() const { return name_; }
  const std::vector<TryReport>& Tries() const { return tries_; }

 private:
  friend CtlAttachment AttachForCtl(MappingApi&,
                                    const std::vector<std::string>&, bool);
  MappingApi* api_;
  Attachment held_;
  std::string name_;
  std::vector<TryReport> tries_;
};

/// The object names the console tries for a suffix, trimmed as it trims it.
std::vector<std::string> InstanceNames(const std::string& suffix);

/// Tries each name with all, write and read access, in order; the first try
/// that succeeds wins. `read_only` maps the view for reading only (nothing
/// here may write the block) while Mode still tells the strongest right.
CtlAttachment AttachForCtl(MappingApi& api,
                           const std::vector<std::string>& names,
                           bool read_only);

/// Why nothing was granted, as an exit code: 5 when some object is unusable,
/// else 4 when some object refused us, else 3.
int FailureExitCode(const std::vector<TryReport>& tries);

}  // namespace kovrel

#endif  // KOVREL_CTL_BLOCK_ACCESS_H_
