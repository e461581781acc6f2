// The users that serve lets in when its web configuration names some: HTTP
// basic authentication against bcrypt hashes. bcrypt is slow on purpose, so a
// pair once checked is remembered for a while under a digest of itself, and
// a scraper that sends the same password every 15 s pays bcrypt once.
#ifndef KOVREL_CTL_SERVE_BASIC_AUTH_H_
#define KOVREL_CTL_SERVE_BASIC_AUTH_H_

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

namespace kovrel {

/// The header a 401 answer carries.
constexpr const char* BasicAuthChallenge =
    "Basic realm=\"kovrelctl serve\", charset=\"UTF-8\"";

/// The system's password hashing: bcrypt, and a digest for the memory of
/// checked pairs.
class PasswordHashing {
 public:
  virtual ~PasswordHashing() = default;
  /// Whether `password` is the one `hash` (a bcrypt hash) was made from.
  virtual bool Matches(const std::string& password,
                       const std::string& hash) = 0;
  /// A cryptographic digest of `text`, kept in its place.
  virtual std::string Digest(const std::string& text) = 0;
};

class BasicAuth {
 public:
  using Clock = std::chrono::steady_clock;

  /// `users` maps a user to its bcrypt hash; none lets every request in
  /// (and then `hashing` may be null).
  BasicAuth(std::map<std::string, std::string> users, PasswordHashing* hashing,
            Clock::duration remember = std::chrono::minutes(1),
            std::size_t capacity = 256);

  /// Whether a request with this Authorization header (empty when it had
  /// none) may be answered, at `now`.
  bool Allows(const std::string& authorization, Clock::time_point now);

 private:
  struct Checked {
    bool Allowed;
    Clock::time_point Until;
  };
  bool Check(const std::string& user, const std::string& password);
  void Remember(const std::string& key, bool allowed, Clock::time_point now);

  std::map<std::string, std::string> users_;
  PasswordHashing* hashing_;
  Clock::duration remember_;
  std::size_t capacity_;
  std::map<std::string, Checked> checked_;  // by the digest of user:password
};

/// `user` and `password` of a "Basic ..." header; false for another scheme
/// or what does not decode to "user:password".
bool ReadBasicCredentials(const std::string& authorization, std::string* user,
                          std::string* password);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_BASIC_AUTH_H_
