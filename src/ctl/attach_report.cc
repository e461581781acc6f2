#include "ctl/attach_report.h"

#include "ctl/block_access.h"
#include "ctl/exit_code.h"
#include "io/blank_bytes.h"
#include "io/code_page.h"
#include "io/control_escapes.h"

namespace kovrel {
namespace {

/// The command that explains a failed attach, with the suffix quoted for a
/// POSIX shell (a ' inside becomes '\''); control characters escaped.
std::string CheckHint(const std::string& suffix) {
  if (suffix.empty()) return "kovrelctl check";
  std::string quoted = "'";
  for (char c : EscapeControls(NameToUtf8(suffix))) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return "kovrelctl check -i " + quoted + "'";
}

}  // namespace

int ReportAttachFailure(CtlSystem& system, const Attachment& attachment,
                        const std::vector<AttachTry>& tries) {
  const int code = FailureExitCode(tries);
  const std::string instance = EscapeControls(NameToUtf8(attachment.suffix()));
  std::string what = code == ExitNoInstance ? "no such instance"
                     : code == ExitUnusable ? "the block is unusable"
                                            : "access denied";
  for (const AttachTry& attempt : tries) {
    if (code == ExitSystemError &&
        attempt.Outcome == MappingOutcome::SystemError) {
      what = "cannot attach: " + EscapeControls(TryOutcomeText(attempt));
      break;
    }
  }
  Complain(system, what + ": \"" + instance + "\" (" +
                       CheckHint(attachment.suffix()) + " tells why)");
  return code;
}

std::string InstanceSuffix(CtlSystem& system, const std::string& untrimmed) {
  const std::string given = TrimBlanks(untrimmed);
  std::string bytes;
  if (!Utf8ToCp1252(given, &bytes) || bytes == given) return given;
  auto nothing_under = [&system](const std::string& suffix) {
    std::vector<AttachTry> tries;
    const Attachment found =
        AttachInterface(*system.Mapping, suffix, ViewRights::ReadOnly, &tries);
    return !found.held() && FailureExitCode(tries) == ExitNoInstance;
  };
  return nothing_under(given) && !nothing_under(bytes) ? bytes : given;
}

}  // namespace kovrel
