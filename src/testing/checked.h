// The test doubles as unit tests hold them: each one, when it goes (or is
// replaced), expects that it noted no misuse of its interface, so no test
// that uses a double can forget to look.
#ifndef KOVREL_TESTING_CHECKED_H_
#define KOVREL_TESTING_CHECKED_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "testing/doubles.h"

namespace kovrel {

template <typename Double>
class Checked : public Double {
 public:
  using Double::Double;
  Checked() = default;
  Checked(Checked&&) = default;
  Checked& operator=(Checked&& other) {
    ExpectNoMisuse();
    Double::operator=(std::move(other));
    return *this;
  }
  ~Checked() { ExpectNoMisuse(); }

 private:
  void ExpectNoMisuse() const {
    EXPECT_EQ(std::vector<std::string>(), this->misuse)
        << "misuse noted by a test double";
  }
};

using CheckedMapping = Checked<FakeMapping>;
using CheckedWaiter = Checked<FakeWaiter>;
using CheckedSource = Checked<StringSource>;

}  // namespace kovrel

#endif  // KOVREL_TESTING_CHECKED_H_
