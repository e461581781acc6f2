#include "console/denial_lines.h"

#include <string>

namespace kovrel {

void WriteDenial(ConsoleOutput& out, const char* reason) {
  out.WriteLine("The execution has been denied.");
  out.WriteLine(reason);
}

void WriteBlockFailure(ConsoleOutput& out, const char* right) {
  out.WriteLine("An error has occurred.");
  out.WriteLine(std::string("Probably you do not have ") + right + " access.");
}

}  // namespace kovrel
