#include "io/system_error.h"

#include <string.h>

namespace kovrel {

std::string SystemErrorText(unsigned long error) {
  const char* text = strerror(static_cast<int>(error));
  if (text == nullptr || text[0] == '\0') {
    return "system error " + std::to_string(error);
  }
  return text;
}

}  // namespace kovrel
