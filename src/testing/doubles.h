// The test doubles shared by the unit tests, the fuzzers and the benchmark:
// byte streams over strings, the mapping operations over in-process blocks,
// and a reply waiter that does not sleep; and checks the platforms' mapping
// tests share. Free of any test framework; each double notes every misuse of
// its interface in `misuse`, which its user expects to stay empty.
#ifndef KOVREL_TESTING_DOUBLES_H_
#define KOVREL_TESTING_DOUBLES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/interface_block.h"
#include "host/mapping.h"
#include "host/reply_waiter.h"
#include "io/byte_stream.h"

namespace kovrel {

/// Delivers a string in reads no longer than the next of `cuts` (used in
/// turn, over and over); can fail instead of reporting the end.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t chunk = 4096)
      : StringSource(std::move(data), std::vector<std::size_t>{chunk}) {}
  StringSource(std::string data, std::vector<std::size_t> cuts)
      : data_(std::move(data)), cuts_(std::move(cuts)) {}

  std::size_t Read(char* buffer, std::size_t size) override;
  /// From the first byte again.
  void Rewind();
  int reads() const { return reads_; }

  bool fail_at_end = false;
  std::vector<std::string> misuse;  // a read of 0 bytes, a read past the end

 private:
  std::string data_;
  std::vector<std::size_t> cuts_;
  std::size_t next_cut_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
  int reads_ = 0;
};

/// Delivers console lines as a wide-character console source does: the
/// bytes of one line per read at most, each read marked when its line held a
/// character the byte encoding could not.
class MarkedLineSource : public ByteSource {
 public:
  struct Line {
    std::string bytes;
    bool unencodable;
    bool operator==(const Line& other) const {
      return bytes == other.bytes && unencodable == other.unencodable;
    }
  };
  explicit MarkedLineSource(std::vector<Line> lines)
      : lines_(std::move(lines)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  bool LastReadUnencodable() const override { return unencodable_; }

 private:
  std::vector<Line> lines_;
  std::size_t line_ = 0;
  std::size_t position_ = 0;
  bool unencodable_ = false;
};

/// Collects what is written and the size of every write (unless `keep` is
/// off); fails once `capacity` bytes have been written.
class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override;
  std::string text;
  std::vector<std::size_t> writes;
  std::size_t bytes = 0;        // counted even when not kept
  std::size_t write_count = 0;  // likewise
  std::size_t capacity = SIZE_MAX;
  bool keep = true;
};

/// Passes every write on to another sink (a real stream's) and notes its
/// size.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(ByteSink* sink) : sink_(sink) {}
  void Write(const char* data, std::size_t size) override {
    writes.push_back(size);
    sink_->Write(data, size);
  }
  std::vector<std::size_t> writes;

 private:
  ByteSink* sink_;
};

/// "ALL", "WRITE" or "READ".
const char* MappingAccessName(MappingAccess access);

/// Named blocks in this process. Each object grants a set of rights and
/// refuses the others with `refusal`, at the open or, with `refuse_at_map`,
/// only at the map; every call is logged. With `reasons_on_request` a failed
/// open or map says only SystemError and Diagnose tells the reason, as on
/// Windows; otherwise they say it at once and Diagnose repeats it.
class FakeMapping : public MappingApi {
 public:
  struct Object {
    std::vector<MappingAccess> granted;
    MappingOutcome refusal = MappingOutcome::AccessDenied;
    bool refuse_at_map = false;  // opens with any right, maps only `granted`
    MappingOutcome map_outcome = MappingOutcome::Granted;
    InterfaceBlock block = {};
    /// Where the view lies when not in `block` (test pages, an allocation of
    /// the block's exact size).
    volatile InterfaceBlock* place = nullptr;
    /// The object's size now: a map of more is TooSmall, and HoldsSize
    /// tells a view held that it has shrunk.
    std::size_t size = InterfaceBlockSize;
    /// The exchange lock: held by us or, set by a test, by another program.
    bool locked = false;
    bool lock_available = true;  // false: TryLockExchange is Unavailable
  };

  /// Adds an object granting the rights given.
  Object& Add(const std::string& name, std::vector<MappingAccess> granted);
  /// Adds an object granting every right.
  Object& AddAll(const std::string& name);
  /// Removes the name; an object still held stays, nameless. Adding an
  /// object under a name already taken replaces the one named so far.
  void Remove(const std::string& name);
  /// Whether an object is under the name now.
  bool Has(const std::string& name) const { return names_.count(name) != 0; }

  MappingOutcome Open(const std::string& name, MappingAccess access,
                      MappingHandle* handle) override;
  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override;
  void Unmap(const MappedView& view) override;
  void Close(const MappingHandle& handle) override;
  bool HoldsSize(const MappingHandle& handle, std::size_t size) override;
  bool HoldingKeepsName() const override { return keeps_names; }
  NamedObject LookAtName(const MappingHandle& handle, const std::string& name,
                         std::size_t size) override;
  /// Logged as "lock", "lock busy" or "unlock"; an unlock of a lock not
  /// held is a misuse.
  LockOutcome TryLockExchange(const MappingHandle& handle,
                              const std::string& name) override;
  void UnlockExchange(const MappingHandle& handle) override;
  /// `system_error`, for every SystemError.
  unsigned long LastSystemError() const override { return system_error; }
  unsigned long system_error = 0;
  MappingOutcome Diagnose(const std::string& name, MappingAccess access,
                          MappingAccess view_access, std::size_t size,
                          MappingOutcome failed) override;

  /// True when every handle is closed and every view unmapped.
  bool Released() const { return open_handles == 0 && mapped_views == 0; }
  /// As a Windows section: a held object keeps its name alive.
  bool keeps_names = false;

  /// "open NAME ALL", "map READ", "unmap", "close", "diagnose NAME ALL".
  std::vector<std::string> log;
  int open_handles = 0;
  int mapped_views = 0;
  /// A map, unmap or close of what is not held; a map with a right the open
  /// did not ask for, or a second view of one handle.
  std::vector<std::string> misuse;
  /// Also a misuse: a map with another right than its open asked for, even
  /// a weaker one (for callers that never map read-only on purpose).
  bool exact_rights = false;
  bool reasons_on_request = false;

 private:
  /// Why `object` refuses an open or a view with `access`; Granted if not.
  static MappingOutcome OpenRefusal(const Object& object, MappingAccess access);
  static MappingOutcome MapRefusal(const Object& object, MappingAccess access);
  /// `reason`, or SystemError while reasons wait to be asked for.
  MappingOutcome Told(MappingOutcome reason) const;

  struct Held {
    std::intptr_t object;  // the value of the handle
    MappingAccess access;  // the right of its open
    void* view = nullptr;  // its view, while one is mapped
  };

  std::vector<std::unique_ptr<Object>> objects_;
  std::map<std::string, std::size_t> names_;
  std::vector<Held> handles_;  // every open handle, in the order opened
  std::vector<void*> views_;
};

/// Never sleeps; on each Sleep runs `on_sleep` with the number of sleeps of
/// this wait so far, whose result says whether to go on waiting. A wait that
/// reaches `sleep_bound` sleeps is broken off and noted as misuse: a fault
/// that keeps a wait going fails its test instead of running for ever.
class FakeWaiter : public ReplyWaiter {
 public:
  void Begin() override;
  bool Sleep(unsigned milliseconds) override;
  void End() override;
  bool waiting() const { return waiting_; }
  /// Sleeps of the current wait, or of the last one once it has ended.
  int sleeps_in_wait() const { return sleeps_in_wait_; }

  std::function<bool(int sleeps)> on_sleep;
  int sleep_bound = 10000;       // 1000 s of 100 ms polls
  std::vector<unsigned> sleeps;  // of all waits
  int begins = 0;
  int ends = 0;
  std::vector<std::string> misuse;  // unpaired Begin/End, a sleep outside,
                                    // a wait that reached the bound

 private:
  bool waiting_ = false;
  int sleeps_in_wait_ = 0;
};

/// Opens `name` with `access`, maps a view with the same right and lets go of
/// both: Granted, or the outcome of the step that refused.
MappingOutcome OpenAndMap(MappingApi& api, const std::string& name,
                          MappingAccess access);

/// Opens the block `name` (all zero) with every right, maps a read-only view
/// and writes through it: empty when the write faulted and a read still
/// worked, otherwise what went wrong.
std::string ReadOnlyViewWriteProblem(MappingApi& api, const std::string& name);

}  // namespace kovrel

#endif  // KOVREL_TESTING_DOUBLES_H_
