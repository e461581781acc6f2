// The exit codes every kovrelctl subcommand promises (its --help lists them).
#ifndef KOVREL_CTL_EXIT_CODE_H_
#define KOVREL_CTL_EXIT_CODE_H_

namespace kovrel {

enum ExitCode {
  ExitSuccess = 0,
  ExitSystemError = 1,    // standard streams or the system
  ExitUsage = 2,          // bad command line, or a command Command can't carry
  ExitNoInstance = 3,     // no object under either name
  ExitAccessDenied = 4,   // the object exists, not with the access needed
  ExitUnusable = 5,       // smaller than the block, or gone while read
  ExitTimeout = 6,        // no reply in time
  ExitDatabaseBusy = 7,   // another recorder, or a lock held too long
  ExitDatabaseWrite = 8,  // the database cannot be written
  ExitDatabaseUnusable = 9,  // missing, damaged or of a newer schema
  ExitInterrupted = 130      // Ctrl+C
};

}  // namespace kovrel

#endif  // KOVREL_CTL_EXIT_CODE_H_
