#ifndef KOVREL_CTL_RECORD_READ_RECORDING_H_
#define KOVREL_CTL_RECORD_READ_RECORDING_H_

#include <memory>
#include <string>

#include "ctl/record/record_commands.h"
#include "ctl/record/record_store.h"

namespace kovrel {

/// One read of the recording by a view (serve, top): the file is opened
/// read-only afresh and `read` runs on it. A view waits a second at most for
/// a recorder's transaction. A fault is put into `error` in the words the
/// record commands use, and false is returned.
template <typename Read>
bool ReadRecording(const std::string& file, std::string* error, Read read) {
  try {
    const std::unique_ptr<RecordStore> store =
        RecordStore::OpenForReading(file, 1000);
    read(*store);
    return true;
  } catch (const DatabaseError& fault) {
    DatabaseFailure(fault, file, false, error);
    return false;
  }
}

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_READ_RECORDING_H_
