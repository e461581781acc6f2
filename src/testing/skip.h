// A unit test that needs something this machine lacks skips here, but CI
// must run every test: under CI=true it fails instead, as the end-to-end
// runner does.
#ifndef KOVREL_TESTING_SKIP_H_
#define KOVREL_TESTING_SKIP_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kovrel {

inline bool RunningUnderCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

}  // namespace kovrel

/// Ends the test: skipped, or failed under CI=true. `reason` says what is
/// missing.
#define KOVREL_SKIP_UNLESS_CI(reason)                   \
  do {                                                  \
    if (::kovrel::RunningUnderCi()) {                   \
      FAIL() << (reason) << "; CI must run every test"; \
    }                                                   \
    GTEST_SKIP() << (reason);                           \
  } while (0)

#endif  // KOVREL_TESTING_SKIP_H_
