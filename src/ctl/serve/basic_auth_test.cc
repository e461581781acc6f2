#include "ctl/serve/basic_auth.h"

#include <gtest/gtest.h>

#include "ctl/serve/password_hashing.h"

namespace kovrel {
namespace {

using std::chrono::seconds;

/// A "hash" is "hash:" + the password; counts the checks it was asked for.
class FakeHashing : public PasswordHashing {
 public:
  bool Matches(const std::string& password, const std::string& hash) override {
    ++checks;
    return hash == "hash:" + password;
  }
  std::string Digest(const std::string& text) override {
    return "digest:" + text;
  }
  int checks = 0;
};

// "Basic " + base64 of the text.
const char* const AliceRight = "Basic YWxpY2U6cmlnaHQ=";  // alice:right
const char* const AliceWrong = "Basic YWxpY2U6d3Jvbmc=";  // alice:wrong
const char* const BobRight = "Basic Ym9iOnJpZ2h0";        // bob:right

class BasicAuthTest : public ::testing::Test {
 protected:
  FakeHashing hashing_;
  BasicAuth auth_{{{"alice", "hash:right"}}, &hashing_, seconds(60), 4};
  BasicAuth::Clock::time_point now_{};
};

TEST_F(BasicAuthTest, LetsInOnlyAKnownUserWithItsPassword) {
  const struct {
    const char* header;
    bool allowed;
    int checks;  // bcrypt runs asked for
  } cases[] = {
      {AliceRight, true, 1},
      {"basic   YWxpY2U6cmlnaHQ=  ", true, 1},  // scheme in any case
      {AliceWrong, false, 1},
      {BobRight, false, 1},  // unknown user: as slow as a known one
      {"", false, 0},        // no header: refused without bcrypt
      {"Bearer YWxpY2U6cmlnaHQ=", false, 0},
      {"Basic", false, 0},
      {"Basic YWxpY2U6cmlnaHQ", false, 0},  // padding missing
      {"Basic YWxp*2U6cmlnaHQ=", false, 0},
      {"Basic YWxpY2U=", false, 0},          // "alice", no colon
      {"Basic YWxpY2U6cmlnaHQA", false, 0},  // "alice:right\0": cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    FakeHashing hashing;
    BasicAuth auth({{"alice", "hash:right"}}, &hashing);
    EXPECT_EQ(auth.Allows(c.header, now_), c.allowed);
    EXPECT_EQ(hashing.checks, c.checks);
  }
}

TEST_F(BasicAuthTest, RemembersACheckedPairForAWhile) {
  EXPECT_TRUE(auth_.Allows(AliceRight, now_));
  EXPECT_TRUE(auth_.Allows(AliceRight, now_ + seconds(15)));
  EXPECT_FALSE(auth_.Allows(AliceWrong, now_ + seconds(15)));
  EXPECT_FALSE(auth_.Allows(AliceWrong, now_ + seconds(30)));
  EXPECT_EQ(hashing_.checks, 2);  // once per pair
  EXPECT_TRUE(auth_.Allows(AliceRight, now_ + seconds(61)));
  EXPECT_EQ(hashing_.checks, 3);  // forgotten after a minute
}

TEST_F(BasicAuthTest, StaysWithinItsCapacity) {
  // Guesses fill the memory; it starts afresh rather than grow, and the
  // right pair is checked again.
  EXPECT_TRUE(auth_.Allows(AliceRight, now_));
  for (const char* guess :
       {"Basic YTpi", "Basic YTpj", "Basic YTpk", "Basic YTpl", "Basic YTpm"}) {
    EXPECT_FALSE(auth_.Allows(guess, now_));
  }
  EXPECT_TRUE(auth_.Allows(AliceRight, now_));
  EXPECT_EQ(hashing_.checks, 7);
}

TEST(BasicAuthOpenTest, NoUsersLetsEveryoneIn) {
  BasicAuth auth({}, nullptr);
  EXPECT_TRUE(auth.Allows("", BasicAuth::Clock::now()));
}

TEST(SystemPasswordHashingTest, ChecksRealBcryptHashes) {
  const std::unique_ptr<PasswordHashing> hashing = SystemPasswordHashing();
  if (!hashing) GTEST_SKIP() << "this build has no bcrypt";
  // Made with cost 4 from "secret", in each variant a file may hold.
  const char* const hashes[] = {
      "$2y$04$abcdefghijklmnopqrstuu2r9OfJnfCsdneAXAGHnS4UpFFP8WIrW",
      "$2b$04$lcT9meMf5Ao/dllR3Fz2hO9igtqifpx5sfbo0IdGqgOm/kbuKaujK",
  };
  for (const char* hash : hashes) {
    EXPECT_TRUE(hashing->Matches("secret", hash)) << hash;
    EXPECT_FALSE(hashing->Matches("Secret", hash)) << hash;
    EXPECT_FALSE(hashing->Matches("", hash)) << hash;
  }
  EXPECT_FALSE(hashing->Matches("secret", "not a hash"));
  EXPECT_EQ(hashing->Digest("a").size(), 32u);
  EXPECT_NE(hashing->Digest("a"), hashing->Digest("b"));
}

}  // namespace
}  // namespace kovrel
