// This system's bcrypt and digest for basic authentication. Linux has them
// (libxcrypt's crypt, OpenSSL's SHA-256); the Windows build has neither.
#ifndef KOVREL_CTL_SERVE_PASSWORD_HASHING_H_
#define KOVREL_CTL_SERVE_PASSWORD_HASHING_H_

#include <memory>

#include "ctl/serve/basic_auth.h"

namespace kovrel {

/// The system's password hashing; null where this build has none.
std::unique_ptr<PasswordHashing> SystemPasswordHashing();

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_PASSWORD_HASHING_H_
