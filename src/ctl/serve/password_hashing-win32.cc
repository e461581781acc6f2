#include "ctl/serve/password_hashing.h"

namespace kovrel {

// No bcrypt in the MinGW build: serve refuses users in its web configuration.
std::unique_ptr<PasswordHashing> SystemPasswordHashing() { return nullptr; }

}  // namespace kovrel
