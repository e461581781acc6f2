// The system mapping layer on real shared-memory objects, including the
// things a stranger can plant under a name: a FIFO, a symbolic link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/attachment.h"
#include "host/mapping.h"
#include "testing/doubles.h"

namespace kovrel {
namespace {

/// A name of this process's own under /dev/shm; whatever lies there is
/// removed at the start and again at the end.
class ShmName {
 public:
  explicit ShmName(const char* what)
      : ShmName(std::string("kovrel_test_") + what + "_" +
                std::to_string(getpid())) {}
  /// Exactly `name`, for a name the code under test builds itself.
  static ShmName Exact(std::string name) { return ShmName(std::move(name)); }
  ~ShmName() { shm_unlink(("/" + name_).c_str()); }
  ShmName(const ShmName&) = delete;
  ShmName& operator=(const ShmName&) = delete;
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
  explicit ShmName(std::string name) : name_(std::move(name)) {
    shm_unlink(("/" + name_).c_str());
  }

  std::string name_;
};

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
      EXPECT_EQ(c.outcome, OpenAndMap(SystemMappingApi(), c.name, access));
    }
  }
}

TEST(PosixMappingTest, AReadOnlyObjectRefusesTheWriteRights) {
  if (geteuid() == 0) GTEST_SKIP() << "root is granted every right";
  ShmName object("readonly");
  object.Create(InterfaceBlockSize);
  ASSERT_EQ(0, chmod(object.path().c_str(), 0400));
  EXPECT_EQ(MappingOutcome::AccessDenied,
            OpenAndMap(SystemMappingApi(), object.name(), MappingAccess::All));
  EXPECT_EQ(MappingOutcome::Granted,
            OpenAndMap(SystemMappingApi(), object.name(), MappingAccess::Read));
}

TEST(PosixMappingTest, AFifoUnderTheGlobalNameFallsThroughToTheLocalObject) {
  // A suffix of this process's own; the FIFO goes under the global name.
  const std::string suffix = "_kovrel_test_" + std::to_string(getpid());
  const ShmName global = ShmName::Exact("Global\\BRAMLINK_IO" + suffix);
  const ShmName local = ShmName::Exact("BRAMLINK_IO" + suffix);
  ASSERT_EQ(0, mkfifo(global.path().c_str(), 0444));
  local.Create(InterfaceBlockSize);
  std::vector<AttachTry> tries;
  {
    const Attachment attachment = AttachInterface(
        SystemMappingApi(), suffix, ViewRights::AsGranted, &tries);
    EXPECT_EQ(AccessMode::All, attachment.mode());
    EXPECT_EQ("BRAMLINK_IO" + suffix, attachment.object_name());
  }
  ASSERT_EQ(4u, tries.size());
  EXPECT_EQ(MappingOutcome::NotSharedMemory, tries[0].Outcome);
}

TEST(PosixMappingTest, AReadOnlyViewCannotWriteTheBlock) {
  ShmName object("view");
  object.Create(InterfaceBlockSize);
  EXPECT_EQ("", ReadOnlyViewWriteProblem(SystemMappingApi(), object.name()));
}

}  // namespace
}  // namespace kovrel
