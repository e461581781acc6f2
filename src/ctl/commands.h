// The four subcommands, over the system pieces they need, so that tests run
// them against fakes.
#ifndef KOVREL_CTL_COMMANDS_H_
#define KOVREL_CTL_COMMANDS_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ctl/cli.h"
#include "ctl/instances.h"
#include "ctl/mapper_tracker.h"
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
  /// For list: the mappers of many objects, told by device and inode.
  std::function<std::vector<std::vector<Mapper>>(const std::vector<ObjectId>&)>
      ObjectMappers;
  std::function<std::unique_ptr<Terminal>(std::string*)> OpenTerminal;
  bool Colours = false;  // top: the terminal shows them and NO_COLOR is unset
};

/// Runs one subcommand and returns its exit code. A StreamError from the
/// output passes through: the caller ends the program with it.
int RunCtl(const CtlOptions& options, CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_COMMANDS_H_
