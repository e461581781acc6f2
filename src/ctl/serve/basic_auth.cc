#include "ctl/serve/basic_auth.h"

#include <utility>

namespace kovrel {
namespace {

/// The value of one base64 character, or -1.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool DecodeBase64(const std::string& text, std::string* bytes) {
  std::size_t end = text.size();
  if (end % 4 != 0) return false;
  std::size_t padding = 0;
  while (end > 0 && text[end - 1] == '=' && padding < 2) {
    --end;
    ++padding;
  }
  bytes->clear();
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = 0; i < end; ++i) {
    const int value = Base64Value(text[i]);
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<unsigned>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes->push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  return true;
}

bool SameLetters(const std::string& a, const char* lower) {
  std::size_t i = 0;
  for (; lower[i] != '\0'; ++i) {
    if (i >= a.size() || (a[i] | 0x20) != lower[i]) return false;
  }
  return i == a.size();
}

}  // namespace

bool ReadBasicCredentials(const std::string& authorization, std::string* user,
                          std::string* password) {
  const std::size_t space = authorization.find(' ');
  if (space == std::string::npos ||
      !SameLetters(authorization.substr(0, space), "basic")) {
    return false;
  }
  const std::size_t start = authorization.find_first_not_of(' ', space);
  if (start == std::string::npos) return false;
  std::string token = authorization.substr(start);
  token.erase(token.find_last_not_of(' ') + 1);
  std::string pair;
  if (!DecodeBase64(token, &pair)) return false;
  const std::size_t colon = pair.find(':');
  if (colon == std::string::npos) return false;
  *user = pair.substr(0, colon);
  *password = pair.substr(colon + 1);
  return true;
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users,
                     PasswordHashing* hashing, Clock::duration remember,
                     std::size_t capacity)
    : users_(std::move(users)),
      hashing_(hashing),
      remember_(remember),
      capacity_(capacity) {}

bool BasicAuth::Allows(const std::string& authorization,
                       Clock::time_point now) {
  if (users_.empty()) return true;
  std::string user;
  std::string password;
  // No header, or none of ours: refused without bcrypt.
  if (!ReadBasicCredentials(authorization, &user, &password)) return false;
  const std::string key = hashing_->Digest(user + ":" + password);
  const auto known = checked_.find(key);
  if (known != checked_.end() && known->second.Until > now) {
    return known->second.Allowed;
  }
  const bool allowed = Check(user, password);
  Remember(key, allowed, now);
  return allowed;
}

bool BasicAuth::Check(const std::string& user, const std::string& password) {
  // bcrypt reads a C string: a NUL would cut the password short.
  if (password.find('\0') != std::string::npos) return false;
  const auto found = users_.find(user);
  if (found == users_.end()) {
    // As slow as a known user, so the time taken names no user.
    hashing_->Matches(password, users_.begin()->second);
    return false;
  }
  return hashing_->Matches(password, found->second);
}

void BasicAuth::Remember(const std::string& key, bool allowed,
                         Clock::time_point now) {
  if (checked_.size() >= capacity_) {
    for (auto it = checked_.begin(); it != checked_.end();) {
      it = it->second.Until <= now ? checked_.erase(it) : std::next(it);
    }
  }
  // Full of fresh entries (someone trying many passwords): start afresh
  // rather than grow.
  if (checked_.size() >= capacity_) checked_.clear();
  checked_[key] = Checked{allowed, now + remember_};
}

}  // namespace kovrel
