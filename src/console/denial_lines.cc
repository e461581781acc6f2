#include "console/denial_lines.h"

namespace kovrel {

void WriteDenial(ConsoleOutput& out, const char* reason) {
  out.WriteLine("The execution has been denied.");
  out.WriteLine(reason);
}

void WriteFailure(ConsoleOutput& out, const char* guess) {
  out.WriteLine("An error has occurred.");
  out.WriteLine(guess);
}

}  // namespace kovrel
