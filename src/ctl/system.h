// What a kovrelctl subcommand asks of the system, gathered in one place so
// that tests run every subcommand against fakes.
#ifndef KOVREL_CTL_SYSTEM_H_
#define KOVREL_CTL_SYSTEM_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ctl/host_mappers.h"
#include "ctl/instances.h"
#include "host/mapping.h"
#include "host/reply_waiter.h"
#include "io/byte_stream.h"
#include "io/terminal.h"

namespace kovrel {

struct CtlSystem {
  ByteSource* Input = nullptr;
  ByteSink* Output = nullptr;  // a failed write throws StreamError
  std::function<void(const std::string&)> Error;  // one line to stderr
  MappingApi* Mapping = nullptr;
  ReplyWaiter* Waiter = nullptr;  // also the pause between --watch snapshots
  std::function<bool(std::vector<InstanceObject>*, std::string*)> Instances;
  MapperLookup Mappers;
  std::function<std::unique_ptr<Terminal>(std::string*)> OpenTerminal;
  /// main's argv, null-terminated: serve hands it to the program that serves.
  char* const* Arguments = nullptr;
  bool Colours = false;  // top: the terminal shows them and NO_COLOR is unset
  bool DumbTerminal = false;  // top: the terminal cannot move its cursor
  /// top: whether the terminal shows UTF-8; asked only by top (it loads
  /// the locale).
  std::function<bool()> ShowsUtf8 = [] { return true; };
};

/// Writes to standard output; a failed write throws StreamError.
inline void Print(CtlSystem& system, const std::string& text) {
  system.Output->Write(text.data(), text.size());
}

/// One line on stderr, led by the program's name.
inline void Complain(CtlSystem& system, const std::string& text) {
  system.Error("kovrelctl: " + text);
}

}  // namespace kovrel

#endif  // KOVREL_CTL_SYSTEM_H_
