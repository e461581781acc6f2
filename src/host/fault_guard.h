// Running a short piece of code that touches the shared block so that a
// memory fault inside the block becomes an ordinary failure, not a crash.
// On POSIX the manager may shrink the object under our view; the next touch
// of a vanished page raises SIGBUS.
#ifndef KOVREL_HOST_FAULT_GUARD_H_
#define KOVREL_HOST_FAULT_GUARD_H_

#include <cstddef>

namespace kovrel {

/// Runs body(context) and returns false if it faulted on memory within
/// [begin, begin + size). Faults anywhere else are not caught.
/// NOTE: a fault leaves `body` by a long jump, so it must not own anything
/// with a destructor, nor call anything that does.
bool RunFaultGuarded(const volatile void* begin, std::size_t size,
                     void (*body)(void* context), void* context);

/// Convenience for a lambda; the same restrictions apply to it.
template <typename Body>
bool FaultGuarded(const volatile void* begin, std::size_t size, Body& body) {
  return RunFaultGuarded(
      begin, size, [](void* context) { (*static_cast<Body*>(context))(); },
      &body);
}

}  // namespace kovrel

#endif  // KOVREL_HOST_FAULT_GUARD_H_
