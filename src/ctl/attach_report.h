// What the subcommands say of the instance they were given: the suffix as
// the system spells it, and why nothing could be attached.
#ifndef KOVREL_CTL_ATTACH_REPORT_H_
#define KOVREL_CTL_ATTACH_REPORT_H_

#include <string>
#include <vector>

#include "ctl/system.h"
#include "host/attachment.h"

namespace kovrel {

/// Tells why nothing was granted, with the check command that explains it,
/// and returns the exit code for it.
int ReportAttachFailure(CtlSystem& system, const Attachment& attachment,
                        const std::vector<AttachTry>& tries);

/// What any -i stands for: trimmed of blanks, and as the system spells it.
/// `list` shows a name that is not UTF-8 decoded from Windows-1252; given
/// back so, it stands for the bytes it was decoded from, when nothing is
/// under the name as given.
std::string InstanceSuffix(CtlSystem& system, const std::string& given);

}  // namespace kovrel

#endif  // KOVREL_CTL_ATTACH_REPORT_H_
