#include "ctl/serve_program.h"

#include <gtest/gtest.h>

namespace kovrel {
namespace {

TEST(ServeProgramTest, LooksBesideItselfThenInTheInstalledPlace) {
  const struct {
    const char* own;
    const char* name;
    std::vector<std::string> expected;
  } cases[] = {
      {"/usr/bin/kovrelctl",
       ServeProgramName,
       {"/usr/bin/kovrelctl-serve", "/usr/lib/kovrel/kovrelctl-serve"}},
      {"/home/a/kovrel/out/native/src/ctl/kovrelctl",
       ServeProgramName,
       {"/home/a/kovrel/out/native/src/ctl/kovrelctl-serve",
        "/home/a/kovrel/out/native/src/lib/kovrel/kovrelctl-serve"}},
      // Renamed or copied: the folder counts, not the program's own name.
      {"/opt/k/bin/ctl",
       ServeProgramName,
       {"/opt/k/bin/kovrelctl-serve", "/opt/k/lib/kovrel/kovrelctl-serve"}},
      // A program replaced while it ran: the kernel marks the name only.
      {"/usr/bin/kovrelctl (deleted)",
       ServeProgramName,
       {"/usr/bin/kovrelctl-serve", "/usr/lib/kovrel/kovrelctl-serve"}},
      {"/kovrelctl",
       ServeProgramName,
       {"/kovrelctl-serve", "/lib/kovrel/kovrelctl-serve"}},
      // The serving program, installed, hands TLS to its neighbour alone.
      {"/usr/lib/kovrel/kovrelctl-serve",
       ServeTlsProgramName,
       {"/usr/lib/kovrel/kovrelctl-serve-tls"}},
      {"/lib/kovrel/kovrelctl-serve",
       ServeTlsProgramName,
       {"/lib/kovrel/kovrelctl-serve-tls"}},
      // A folder that only ends alike is no installed place.
      {"/opt/mylib/kovrel/kovrelctl-serve",
       ServeTlsProgramName,
       {"/opt/mylib/kovrel/kovrelctl-serve-tls",
        "/opt/mylib/lib/kovrel/kovrelctl-serve-tls"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.own);
    EXPECT_EQ(ServeProgramPaths(c.own, c.name), c.expected);
  }
}

}  // namespace
}  // namespace kovrel
