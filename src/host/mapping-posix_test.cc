// The system mapping layer on real shared-memory objects, including the
// things a stranger can plant under a name: a FIFO, a symbolic link.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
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
      none("none"), socket_name("socket");
  good.Create(InterfaceBlockSize);
  small.Create(InterfaceBlockSize - 1);
  // Read-only for everybody: nobody will ever open it for writing, so an
  // open that blocked would block for ever.
  ASSERT_EQ(0, mkfifo(fifo.path().c_str(), 0444));
  ASSERT_EQ(0, symlink(good.path().c_str(), link.path().c_str()));
  const int unix_socket = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(unix_socket, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_name.path().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_name.path().c_str());
  ASSERT_EQ(0, bind(unix_socket, reinterpret_cast<struct sockaddr*>(&address),
                    sizeof address));
  close(unix_socket);
  const struct {
    std::string name;
    MappingOutcome outcome;
  } kCases[] = {
      {good.name(), MappingOutcome::Granted},
      {small.name(), MappingOutcome::TooSmall},
      {fifo.name(), MappingOutcome::NotSharedMemory},
      {link.name(), MappingOutcome::NotSharedMemory},
      {socket_name.name(), MappingOutcome::NotSharedMemory},
      // Longer than any name the system keeps: nothing can be there.
      {std::string(300, 'x'), MappingOutcome::NoObject},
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

TEST(PosixMappingTest, OutOfDescriptorsIsTheSystemsErrorNotTheObjects) {
  ShmName object("descriptors");
  object.Create(InterfaceBlockSize);
  struct rlimit saved;
  ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
  // Every descriptor up to the limit in use.
  struct rlimit tight = saved;
  tight.rlim_cur = 64;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
  std::vector<int> taken;
  const int base = open("/dev/null", O_RDONLY);
  for (int fd; taken.size() < 100 && (fd = dup(base)) >= 0;)
    taken.push_back(fd);
  const bool exhausted = taken.size() < 100;
  const MappingOutcome outcome =
      OpenAndMap(SystemMappingApi(), object.name(), MappingAccess::Read);
  const unsigned long error = SystemMappingApi().LastSystemError();
  for (int fd : taken) close(fd);
  close(base);
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &saved));
  // memcheck keeps the limit to itself.
  if (!exhausted) GTEST_SKIP() << "the descriptor limit did not apply";
  EXPECT_EQ(MappingOutcome::SystemError, outcome);
  EXPECT_EQ(static_cast<unsigned long>(EMFILE), error);
}

/// Runs `body` in a child process, as the user nobody when we are root (root
/// is granted every right), and returns its exit code; 255 when the child
/// could not become nobody.
int InChildAsNobody(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr || setgroups(0, nullptr) != 0 ||
          setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
        _exit(255);
      }
    }
    _exit(body());
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return 255;
  return WEXITSTATUS(status);
}

TEST(PosixMappingTest, AReadOnlyObjectRefusesTheWriteRights) {
  ShmName object("readonly");
  // The outcomes of ALL and READ, packed into the child's exit code.
  const int outcomes = InChildAsNobody([&object] {
    const int fd = shm_open(("/" + object.name()).c_str(),
                            O_CREAT | O_EXCL | O_RDWR, 0400);
    if (fd < 0 || ftruncate(fd, InterfaceBlockSize) != 0) return 255;
    close(fd);
    const MappingOutcome all =
        OpenAndMap(SystemMappingApi(), object.name(), MappingAccess::All);
    const MappingOutcome read =
        OpenAndMap(SystemMappingApi(), object.name(), MappingAccess::Read);
    return static_cast<int>(all) * 16 + static_cast<int>(read);
  });
  ASSERT_NE(255, outcomes) << "the child could not set up the object";
  EXPECT_STREQ(MappingOutcomeText(MappingOutcome::AccessDenied),
               MappingOutcomeText(static_cast<MappingOutcome>(outcomes / 16)));
  EXPECT_STREQ(MappingOutcomeText(MappingOutcome::Granted),
               MappingOutcomeText(static_cast<MappingOutcome>(outcomes % 16)));
}

TEST(PosixMappingTest, AnObjectOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give an object away";
  ShmName object("foreign");
  object.Create(InterfaceBlockSize);
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  ASSERT_EQ(0, chown(object.path().c_str(), nobody->pw_uid, nobody->pw_gid));
  for (MappingAccess access : {MappingAccess::Read, MappingAccess::All}) {
    EXPECT_EQ(MappingOutcome::ForeignOwner,
              OpenAndMap(SystemMappingApi(), object.name(), access));
  }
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

TEST(PosixMappingTest, AHostsOwnFlockOnTheObjectIsNotTheExchangeLock) {
  ShmName object("guard");
  object.Create(InterfaceBlockSize);
  // A host that guards its single instance with flock on its own object.
  const int guard = open(object.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(guard, 0);
  ASSERT_EQ(0, flock(guard, LOCK_EX | LOCK_NB));
  const Attachment attachment = AttachObject(SystemMappingApi(), object.name());
  ASSERT_TRUE(attachment.held());
  EXPECT_EQ(LockOutcome::Taken, attachment.TryLockExchange());
  // ... and the exchange lock does not stand in the host's way either.
  EXPECT_EQ(0, flock(guard, LOCK_UN));
  EXPECT_EQ(0, flock(guard, LOCK_EX | LOCK_NB));
  attachment.UnlockExchange();
  close(guard);
}

TEST(PosixMappingTest, AHeldObjectTellsAShrinkAReplacedNameAndItsLock) {
  ShmName object("followed");
  object.Create(InterfaceBlockSize);
  const Attachment first = AttachObject(SystemMappingApi(), object.name());
  const Attachment second = AttachObject(SystemMappingApi(), object.name());
  ASSERT_TRUE(first.held() && second.held());
  EXPECT_TRUE(first.HoldsBlock());
  EXPECT_EQ(NamedObject::Held, first.LookAtName());
  // Two descriptors of one object take turns, even in one process.
  EXPECT_EQ(LockOutcome::Taken, first.TryLockExchange());
  EXPECT_EQ(LockOutcome::Busy, second.TryLockExchange());
  first.UnlockExchange();
  EXPECT_EQ(LockOutcome::Taken, second.TryLockExchange());
  second.UnlockExchange();
  // Cut short inside the first page: no fault, but no longer the block.
  ASSERT_EQ(0, truncate(object.path().c_str(), 300));
  EXPECT_FALSE(first.HoldsBlock());
  EXPECT_EQ(NamedObject::Shrunk, first.LookAtName());
  // Removed, then another object under the name.
  ASSERT_EQ(0, shm_unlink(("/" + object.name()).c_str()));
  EXPECT_EQ(NamedObject::Other, first.LookAtName());
  object.Create(InterfaceBlockSize);
  EXPECT_EQ(NamedObject::Other, first.LookAtName());
  const Attachment third = AttachObject(SystemMappingApi(), object.name());
  EXPECT_EQ(NamedObject::Held, third.LookAtName());
  EXPECT_NE(first.inode(), third.inode());
}

}  // namespace
}  // namespace kovrel
