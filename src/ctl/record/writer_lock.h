// One recorder per database: a lock on a file beside it, held for the
// recorder's life and let go by the system when the process ends however it
// ends (kill -9 included). The file names the holder's process.
#ifndef KOVREL_CTL_RECORD_WRITER_LOCK_H_
#define KOVREL_CTL_RECORD_WRITER_LOCK_H_

#include <memory>
#include <string>

namespace kovrel {

class WriterLock {
 public:
  enum class Outcome { Taken, HeldByOther, Failed };

  virtual ~WriterLock() = default;

  /// Takes the lock of `database` (UTF-8) through "<database>.lock". On
  /// HeldByOther `detail` is the holder's process id when it wrote one; on
  /// Failed the system's words.
  static Outcome Take(const std::string& database,
                      std::unique_ptr<WriterLock>* lock, std::string* detail);
};

}  // namespace kovrel

#endif  // KOVREL_CTL_RECORD_WRITER_LOCK_H_
