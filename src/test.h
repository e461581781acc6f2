// Fakes shared by the unit tests: byte streams over strings, the mapping
// operations over in-process blocks, and a reply waiter that does not sleep.
#ifndef KOVREL_TEST_H_
#define KOVREL_TEST_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/byte_stream.h"
#include "host/interface_block.h"
#include "host/mapping.h"
#include "host/reply_waiter.h"

namespace kovrel {

/// Delivers a string in reads of at most `chunk` bytes; can fail instead of
/// reporting the end.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t chunk = 4096)
      : data_(std::move(data)), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  int reads() const { return reads_; }
  bool fail_at_end = false;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  int reads_ = 0;
};

/// Collects what is written, and the size of every write; fails once
/// `capacity` bytes have been written.
class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override;
  std::string text;
  std::vector<std::size_t> writes;
  std::size_t capacity = SIZE_MAX;
};

/// "ALL", "WRITE" or "READ".
const char* MappingAccessName(MappingAccess access);

/// Named blocks in this process. Each object grants a set of rights, refuses
/// the others with `refusal`, and maps with `map_outcome`; every call is
/// logged.
class FakeMapping : public MappingApi {
 public:
  struct Object {
    std::vector<MappingAccess> granted;
    MappingOutcome refusal = MappingOutcome::AccessDenied;
    MappingOutcome map_outcome = MappingOutcome::Granted;
    InterfaceBlock block = {};
    /// Where the view lies when not in `block` (e.g. over test pages).
    volatile InterfaceBlock* place = nullptr;
  };

  /// Adds an object granting the rights given.
  Object& Add(const std::string& name, std::vector<MappingAccess> granted);
  /// Adds an object granting every right.
  Object& AddAll(const std::string& name);

  MappingOutcome Open(const std::string& name, MappingAccess access,
                      MappingHandle* handle) override;
  MappingOutcome Map(const MappingHandle& handle, MappingAccess access,
                     std::size_t size, MappedView* view) override;
  void Unmap(const MappedView& view) override;
  void Close(const MappingHandle& handle) override;

  /// "open NAME ALL", "map READ", "unmap", "close".
  std::vector<std::string> log;
  int open_handles = 0;
  int mapped_views = 0;

 private:
  std::vector<std::unique_ptr<Object>> objects_;
  std::map<std::string, std::size_t> names_;
};

/// Never sleeps; on each Sleep runs `on_sleep` with the number of sleeps so
/// far, whose result says whether to go on waiting.
class FakeWaiter : public ReplyWaiter {
 public:
  void Begin() override { ++begins; }
  bool Sleep(unsigned milliseconds) override;
  void End() override { ++ends; }

  std::function<bool(int sleeps)> on_sleep;
  std::vector<unsigned> sleeps;
  int begins = 0;
  int ends = 0;
};

}  // namespace kovrel

#endif  // KOVREL_TEST_H_
