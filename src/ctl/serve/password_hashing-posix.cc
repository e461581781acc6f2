#include "ctl/serve/password_hashing.h"

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace kovrel {
namespace {

class CryptHashing : public PasswordHashing {
 public:
  bool Matches(const std::string& password, const std::string& hash) override {
    // crypt_data is large (tens of kilobytes): kept, not on the stack.
    const char* made = crypt_rn(password.c_str(), hash.c_str(), data_.get(),
                                sizeof(crypt_data));
    // NOTE: crypt_rn returns null on failure, never a "*0" marker.
    if (made == nullptr) return false;
    const std::string text(made);
    return text.size() == hash.size() &&
           CRYPTO_memcmp(text.data(), hash.data(), hash.size()) == 0;
  }

  std::string Digest(const std::string& text) override {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
           digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
  }

 private:
  std::unique_ptr<crypt_data> data_ = std::make_unique<crypt_data>();
};

}  // namespace

std::unique_ptr<PasswordHashing> SystemPasswordHashing() {
  return std::make_unique<CryptHashing>();
}

}  // namespace kovrel
