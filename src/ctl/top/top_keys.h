// The live view's keys: what each one does to the view's own state, and what
// it asks of the loop. Pure, so every key is tested without a terminal.
#ifndef KOVREL_CTL_TOP_TOP_KEYS_H_
#define KOVREL_CTL_TOP_TOP_KEYS_H_

#include "ctl/top/top_layout.h"
#include "io/terminal.h"

namespace kovrel {

/// What the loop does after a key.
enum class KeyAction {
  None,
  Quit,        // q
  Interrupt,   // Ctrl+C
  ResetPeaks,  // r
  SendTyped,   // Enter on a ':' line: the line is in `ui->Typed`
  Pause,       // p: hold the picture or go on
  Suspend,     // Ctrl+Z
  Redraw,      // Ctrl+L
};

/// Applies one key to `ui` (help, the ':' line being typed, the notice, the
/// log's place, the rate unit); `page` is how far Page Up and Page Down
/// scroll.
KeyAction ApplyKey(const KeyPress& key, TopUi* ui, int page = 10);

}  // namespace kovrel

#endif  // KOVREL_CTL_TOP_TOP_KEYS_H_
