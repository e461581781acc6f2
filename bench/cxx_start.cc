// What the C++ runtime costs before kovrelctl does anything: linked as
// kovrelctl is, it sets up the runtime and one string stream (the first
// stream sets up the locale, as the command line parser's does) and exits.
#include <sstream>

int main(int argc, char**) {
  std::ostringstream text;
  text << argc;
  return text.str().empty() ? 1 : 0;
}
