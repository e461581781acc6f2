#include "ctl/serve_program.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(ServeProgramTest, LooksBesideItselfThenInTheInstalledPlace) {
  const struct {
    const char* own;
    std::vector<std::string> expected;
  } cases[] = {
      {"/usr/bin/kovrelctl",
       {"/usr/bin/kovrelctl-serve", "/usr/lib/kovrel/kovrelctl-serve"}},
      {"/home/a/kovrel/out/native/src/ctl/kovrelctl",
       {"/home/a/kovrel/out/native/src/ctl/kovrelctl-serve",
        "/home/a/kovrel/out/native/src/lib/kovrel/kovrelctl-serve"}},
      // Renamed or copied: the folder counts, not the program's own name.
      {"/opt/k/bin/ctl",
       {"/opt/k/bin/kovrelctl-serve", "/opt/k/lib/kovrel/kovrelctl-serve"}},
      // A program replaced while it ran: the kernel marks the name only.
      {"/usr/bin/kovrelctl (deleted)",
       {"/usr/bin/kovrelctl-serve", "/usr/lib/kovrel/kovrelctl-serve"}},
      {"/kovrelctl", {"/kovrelctl-serve", "/lib/kovrel/kovrelctl-serve"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    EXPECT_EQ(ServeProgramPaths(c.own), c.expected);
  }
}

}  // namespace
}  // namespace kovrel
