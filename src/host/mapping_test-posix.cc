// The system mapping layer on real shared-memory objects, including the
// things a stranger can plant under a name: a FIFO, a symbolic link.
#include "host/mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/attachment.h"
#include "host/block_view.h"

namespace kovrel {
namespace {

/// A name of this process's own under /dev/shm, removed again at the end.
class ShmName {
 public:
  explicit ShmName(const char* what)
      : name_(std::string("kovrel_test_") + what + "_" +
              std::to_string(getpid())) {
    shm_unlink(("/" + name_).c_str());
  }
  ~ShmName() { shm_unlink(("/" + name_).c_str()); }
  const std::string& name() const { return name_; }
  std::string path() const { return "/dev/shm/" + name_; }

  /// A regular object of `size` bytes.
  void Create(off_t size) const {
    const int fd = shm_open(("/" + name_).c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ftruncate(fd, size));
    close(fd);
  }

 private:
  std::string name_;
};

MappingOutcome OpenAndMap(const std::string& name, MappingAccess access) {
  MappingApi& api = SystemMappingApi();
  MappingHandle handle;
  MappingOutcome outcome = api.Open(name, access, &handle);
  if (outcome != MappingOutcome::Granted) return outcome;
  MappedView view;
  outcome = api.Map(handle, access, InterfaceBlockSize, &view);
  if (outcome == MappingOutcome::Granted) api.Unmap(view);
  api.Close(handle);
  return outcome;
}

TEST(PosixMappingTest, EachKindOfObjectGivesItsOutcome) {
  ShmName good("good"), small("small"), fifo("fifo"), link("link"),
      none("none");
  good.Create(InterfaceBlockSize);
  small.Create(InterfaceBlockSize - 1);
  // Read-only for everybody: nobody will ever open it for writing, so an
  // open that blocked would block for ever.
  ASSERT_EQ(0, mkfifo(fifo.path().c_str(), 0444));
  ASSERT_EQ(0, symlink(good.path().c_str(), link.path().c_str()));
  const struct {
    std::string name;
    MappingOutcome outcome;
  } kCases[] = {
      {good.name(), MappingOutcome::Granted},
      {small.name(), MappingOutcome::TooSmall},
      {fifo.name(), MappingOutcome::NotSharedMemory},
      {link.name(), MappingOutcome::NotSharedMemory},
      {none.name(), MappingOutcome::NoObject},
      {"a/" + good.name(), MappingOutcome::NoObject},
      {good.name() + std::string(1, '\0'), MappingOutcome::NoObject},
  };
  for (const auto& c : kCases) {
    for (MappingAccess access : {MappingAccess::Read, MappingAccess::All}) {
      SCOPED_TRACE(c.name + (access == MappingAccess::Read ? " read" : " all"));
      EXPECT_EQ(c.outcome, OpenAndMap(c.name, access));
    }
  }
}

TEST(PosixMappingTest, AReadOnlyObjectRefusesTheWriteRights) {
  if (geteuid() == 0) GTEST_SKIP() << "root is granted every right";
  ShmName object("readonly");
  object.Create(InterfaceBlockSize);
  ASSERT_EQ(0, chmod(object.path().c_str(), 0400));
  EXPECT_EQ(MappingOutcome::AccessDenied,
            OpenAndMap(object.name(), MappingAccess::All));
  EXPECT_EQ(MappingOutcome::Granted,
            OpenAndMap(object.name(), MappingAccess::Read));
}

TEST(PosixMappingTest, AFifoUnderTheGlobalNameFallsThroughToTheLocalObject) {
  // A suffix of this process's own; the FIFO goes under the global name.
  const std::string suffix = "_kovrel_test_" + std::to_string(getpid());
  const std::string global_path = "/dev/shm/Global\\BRAMLINK_IO" + suffix;
  unlink(global_path.c_str());
  ASSERT_EQ(0, mkfifo(global_path.c_str(), 0444));
  const int fd =
      shm_open(("/BRAMLINK_IO" + suffix).c_str(), O_CREAT | O_RDWR, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, ftruncate(fd, InterfaceBlockSize));
  close(fd);
  std::vector<AttachTry> tries;
  {
    const Attachment attachment = AttachInterface(
        SystemMappingApi(), suffix, ViewRights::AsGranted, &tries);
    EXPECT_EQ(AccessMode::All, attachment.mode());
    EXPECT_EQ("BRAMLINK_IO" + suffix, attachment.object_name());
  }
  ASSERT_EQ(4u, tries.size());
  EXPECT_EQ(MappingOutcome::NotSharedMemory, tries[0].Outcome);
  unlink(global_path.c_str());
  shm_unlink(("/BRAMLINK_IO" + suffix).c_str());
}

TEST(PosixMappingTest, AReadOnlyViewCannotWriteTheBlock) {
  ShmName object("view");
  object.Create(InterfaceBlockSize);
  MappingApi& api = SystemMappingApi();
  MappingHandle handle;
  ASSERT_EQ(MappingOutcome::Granted,
            api.Open(object.name(), MappingAccess::All, &handle));
  MappedView view;
  ASSERT_EQ(MappingOutcome::Granted,
            api.Map(handle, MappingAccess::Read, InterfaceBlockSize, &view));
  BlockView block(static_cast<volatile InterfaceBlock*>(view.address));
  EXPECT_FALSE(block.EndCommand(0));  // the write faults and is caught
  uint32_t length = 1;
  EXPECT_TRUE(block.Load(&InterfaceBlock::StructLength, &length));
  EXPECT_EQ(0u, length);
  api.Unmap(view);
  api.Close(handle);
}

}  // namespace
}  // namespace kovrel
