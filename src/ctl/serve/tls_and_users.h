// Where a web configuration that asks for TLS or users is served. On Linux
// they bring OpenSSL and crypt, which every other serve would load for
// nothing: the plain serve program holds neither and hands such a
// configuration to the program that holds both. A program links one answer.
#ifndef KOVREL_CTL_SERVE_TLS_AND_USERS_H_
#define KOVREL_CTL_SERVE_TLS_AND_USERS_H_

#include "ctl/system.h"

namespace kovrel {

/// Called once a web configuration that asks for TLS or users has been read,
/// before anything is served. True where this program serves it itself (the
/// one with OpenSSL and crypt; the Windows build, which refuses it later).
/// The plain program becomes the one that holds them (same process, same
/// arguments) and returns false only when it could not, having said why.
bool ServesTlsAndUsersHere(CtlSystem& system);

}  // namespace kovrel

#endif  // KOVREL_CTL_SERVE_TLS_AND_USERS_H_
