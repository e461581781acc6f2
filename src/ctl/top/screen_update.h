// The control sequences that put a Screen on a terminal (ECMA-48 with the
// xterm private modes; Linux terminals and Windows 10 consoles read them),
// and the diff that sends a frame as only the cells that changed.
#ifndef KOVREL_CTL_TOP_SCREEN_UPDATE_H_
#define KOVREL_CTL_TOP_SCREEN_UPDATE_H_

#include <string>

#include "ctl/top/screen.h"

namespace kovrel {

/// The alternate screen without a cursor: the shell's screen comes back as
/// it was when the view leaves.
constexpr const char* EnterFullScreen = "\x1b[?1049h\x1b[?25l";
constexpr const char* LeaveFullScreen = "\x1b[0m\x1b[?25h\x1b[?1049l";

/// What turns `before` into `after` on a terminal that shows `before`:
/// cursor moves, style changes and the characters of the changed cells
/// only. With no `before`, or one of another size, the screen is cleared
/// and drawn whole. Without `colours` the tints are left out; bold,
/// reverse and dim stay. With `ascii` (a terminal that does not show UTF-8)
/// each other character is '?' in each of its cells. Ends with the style reset.
std::string ScreenUpdate(const Screen* before, const Screen& after,
                         bool colours, bool ascii = false);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_SCREEN_UPDATE_H_
