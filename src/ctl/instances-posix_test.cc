// The lists come from /dev/shm and /proc; these tests make real objects.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "ctl/instances.h"

namespace kovrel {
namespace {

class PosixInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A blank and a backslash, as real names carry, in a name of our own.
    name_ = "Global\\BRAMLINK_IOunit " + std::to_string(getpid());
    const int fd =
        shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    view_ = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(view_, MAP_FAILED);
  }
  void TearDown() override {
    if (view_ != MAP_FAILED) munmap(view_, 4096);
    shm_unlink(("/" + name_).c_str());
  }

  std::string name_;
  void* view_ = MAP_FAILED;
};

TEST_F(PosixInstancesTest, FindsTheObjectWithItsSizeAndOwner) {
  std::vector<InstanceObject> found;
  std::string error;
  ASSERT_TRUE(FindInstances(&found, &error)) << error;
  const auto it =
      std::find_if(found.begin(), found.end(),
                   [&](const InstanceObject& o) { return o.Name == name_; });
  ASSERT_NE(it, found.end());
  EXPECT_TRUE(it->Global);
  EXPECT_EQ(it->Suffix, "unit " + std::to_string(getpid()));
  EXPECT_TRUE(it->SizeKnown);
  EXPECT_EQ(it->Size, 4096u);
  EXPECT_FALSE(it->Owner.empty());
  EXPECT_TRUE(
      std::is_sorted(found.begin(), found.end(),
                     [](const InstanceObject& a, const InstanceObject& b) {
                       return a.Name < b.Name;
                     }));
}

/// The processes that map the object under `name` now.
std::vector<Mapper> MappersOfName(const std::string& name) {
  ObjectId id;
  if (!IdentifyObject(name, &id)) return {};
  return FindMappers({id}).Mappers.front();
}

TEST_F(PosixInstancesTest, MappersAreTheProcessesThatMapTheObjectItself) {
  ASSERT_TRUE(MappersKnown());
  ObjectId ours;
  ASSERT_TRUE(IdentifyObject(name_, &ours));
  std::vector<Mapper> mappers = MappersOfName(name_);
  ASSERT_EQ(mappers.size(), 1u);
  EXPECT_EQ(mappers[0].Pid, getpid());
  EXPECT_FALSE(mappers[0].Program.empty());
  // Another object whose name only begins like ours: not mapped by us.
  const std::string similar = name_ + "x";
  const int fd = shm_open(("/" + similar).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(MappersOfName(similar).empty());
  shm_unlink(("/" + similar).c_str());
  // Removed and made anew, as by a restarted host: we map the dead one,
  // not what the name leads to now.
  shm_unlink(("/" + name_).c_str());
  const int again = shm_open(("/" + name_).c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(again, 0);
  close(again);
  EXPECT_TRUE(MappersOfName(name_).empty());
  EXPECT_EQ(FindMappers({ours}).Mappers.front().size(), 1u);
  munmap(view_, 4096);
  view_ = MAP_FAILED;
  EXPECT_TRUE(FindMappers({ours}).Mappers.front().empty());
}

TEST_F(PosixInstancesTest, ACountGivesUpOnlyWhereSomeProcessIsHidden) {
  ObjectId ours;
  ASSERT_TRUE(IdentifyObject(name_, &ours));
  const MapperScan seen = FindMappers({ours});
  const MapperScan whole = FindMappers({ours}, MapperScanUse::WholeOnly);
  // Root sees every process here; another user does not.
  EXPECT_EQ(whole.Complete, seen.Complete);
  if (!whole.Complete) return;
  ASSERT_EQ(whole.Mappers.front().size(), 1u);
  EXPECT_EQ(whole.Mappers.front()[0].Pid, getpid());
}

}  // namespace
}  // namespace kovrel
