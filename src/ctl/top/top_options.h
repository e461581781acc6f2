// What top was asked to do, as its command line says.
#ifndef KOVREL_CTL_TOP_TOP_OPTIONS_H_
#define KOVREL_CTL_TOP_TOP_OPTIONS_H_

#include <chrono>
#include <string>

namespace kovrel {

struct TopOptions {
  std::string Instance;  // trimmed, in the system's bytes (InstanceSuffix)
  std::chrono::milliseconds Interval{1000};  // between two frames
  bool Bits = false;                         // rates in bit/s at the start
};

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_OPTIONS_H_
