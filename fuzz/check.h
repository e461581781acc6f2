// The fuzzers' one assertion: a broken invariant aborts with its name, which
// libFuzzer reports as a crash with the input that caused it.
#ifndef KOVREL_FUZZ_CHECK_H_
#define KOVREL_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kovrel_fuzz {

inline void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

/// Checks that a test double noted no misuse of its interface.
inline void CheckNoMisuse(const std::vector<std::string>& misuse) {
  if (!misuse.empty()) Check(false, misuse.front().c_str());
}

}  // namespace kovrel_fuzz

#endif  // KOVREL_FUZZ_CHECK_H_
