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
#include "console/reply_wait.h"
#include "host/interface_block.h"
#include "host/mapping.h"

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

/// Delivers console lines as a wide-character console source does: the
/// bytes of one line per read at most, each read marked when its line held a
/// character the byte encoding could not.
class MarkedLineSource : public ByteSource {
 public:
  struct Line {
    std::string bytes;
    bool unencodable;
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

/// Collects what is written, and the size of every write; fails once
/// `capacity` bytes have been written.
class StringSink : public ByteSink {
 public:
  void Write(const char* data, std::size_t size) override;
  std::string text;
  std::vector<std::size_t> writes;
  std::size_t capacity = SIZE_MAX;
};

/// Named blocks in this process. Each object grants a set of rights and can
/// refuse to be mapped; every call is logged.
class FakeMapping : public MappingApi {
 public:
  struct Object {
    std::vector<uint32_t> granted;
    bool mappable = true;
    InterfaceBlock block = {};
  };

  /// Adds an object granting the rights given (FileMapAllAccess etc.).
  Object& Add(const std::string& name, std::vector<uint32_t> granted);

  MappingHandle Open(const std::string& name, uint32_t desired_access) override;
  void* Map(MappingHandle handle, uint32_t desired_access,
            std::size_t size) override;
  void Unmap(void* view, std::size_t size) override;
  void Close(MappingHandle handle) override;

  std::vector<std::string> log;  // "open NAME ACCESS", "map", "unmap", "close"
  int open_handles = 0;
  int mapped_views = 0;

 private:
  std::map<std::string, std::unique_ptr<Object>> objects_;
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
